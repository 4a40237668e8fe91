#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace marvex
{

// The size text of a byte count: bytes, Kbytes or Mbytes, with the user's
// decimal separator.
std::u16string FormatSize(std::uint32_t size, char16_t decimalSeparator = u'.');

// The transfer progress as the dialog and the terminal show it.
struct TransferProgress
{
    std::uint32_t lineCount = 0;
    std::uint32_t linePos = 0;

    // Rounded down; a transfer of no lines is complete.
    unsigned Percent() const
    {
        return lineCount == 0 ? 100u
                              : static_cast<unsigned>(std::uint64_t(linePos) * 100 / lineCount);
    }
    // "Строка 5 из 12"
    std::u16string LineText() const;
};

// The speed of a transfer and the time it still needs, from the lines done
// over the last few seconds, so that a stall shows at once and an early burst
// does not promise too much.
class CTransferRate
{
public:
    static constexpr double kWindowSeconds = 5.0;
    // Before this nothing is said: the first blocks tell little.
    static constexpr double kQuietSeconds = 2.0;
    static constexpr std::uint32_t kLineBytes = 128;

    // seconds: since the transfer started.
    void Reset();
    void AddSample(double seconds, std::uint32_t line);
    std::optional<double> BytesPerSecond() const;
    std::optional<double> SecondsLeft(std::uint32_t lineCount) const;
    // "2,1 Кбайт/с, осталось 0:42"; empty while nothing can be said.
    std::u16string Text(std::uint32_t lineCount, char16_t decimalSeparator = u'.') const;

private:
    std::deque<std::pair<double, std::uint32_t>> m_samples;
};

} // namespace marvex
