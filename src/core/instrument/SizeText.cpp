/*
 * Turns byte counts and transfer progress into display text. CTransferRate keeps a sliding window
 * of (seconds, line) samples. BytesPerSecond derives speed from the window's oldest and newest
 * samples, SecondsLeft builds on that speed, and Text combines both. Reset empties the window for
 * the next transfer.
 */
#include "SizeText.h"

#include "res/StringTable.h"

namespace marvex
{
std::u16string FormatSize(std::uint32_t size, char16_t decimalSeparator)
{
    // Example: 1023 gives a bytes text, 1536 gives 1536/1024.0 = 1.5 Kbytes, and 1048576 gives 1.0
    // Mbytes.
    if (size < 1024)
        return FormatPrintf(LoadString(IDS_SIZE_BYTES), {static_cast<long long>(size)});
    if (size < 1048576)
        return FormatPrintf(LoadString(IDS_SIZE_KBYTES), {size / 1024.0}, decimalSeparator);
    return FormatPrintf(LoadString(IDS_SIZE_MBYTES), {size / 1048576.0}, decimalSeparator);
}

std::u16string TransferProgress::LineText() const
{
    return FormatString(IDS_LINE_COUNTER, {linePos, lineCount});
}

void CTransferRate::Reset()
{
    m_samples.clear();
}

void CTransferRate::AddSample(double seconds, std::uint32_t line)
{
    // The first sample of a run is preceded by an origin at (0, 0), so the rate counts from the
    // start until the window fills.
    if (m_samples.empty())
        m_samples.emplace_back(0.0, 0);
    m_samples.emplace_back(seconds, line);
    // Keep one sample at or before the window's start, so the window is full.
    while (m_samples.size() > 2 && m_samples[1].first <= seconds - kWindowSeconds)
        m_samples.pop_front();
}

std::optional<double> CTransferRate::BytesPerSecond() const
{
    if (m_samples.size() < 2 || m_samples.back().first < kQuietSeconds)
        return std::nullopt;
    const auto& [t0, line0] = m_samples.front();
    const auto& [t1, line1] = m_samples.back();
    if (t1 <= t0)
        return std::nullopt;
    return (double(line1) - double(line0)) * kLineBytes / (t1 - t0);
}

std::optional<double> CTransferRate::SecondsLeft(std::uint32_t lineCount) const
{
    const std::optional<double> rate = BytesPerSecond();
    if (!rate || *rate <= 0.0)
        return std::nullopt;
    const std::uint32_t done = m_samples.back().second;
    // A position at or past lineCount means nothing is left, so the time shows as 0:00.
    const double left = done >= lineCount ? 0.0 : double(lineCount - done) * kLineBytes;
    return left / *rate;
}

std::u16string CTransferRate::Text(std::uint32_t lineCount, char16_t decimalSeparator) const
{
    const std::optional<double> rate = BytesPerSecond();
    if (!rate)
        return {};
    const std::u16string speed =
        FormatPrintf(u"%0.1f", {*rate / 1024.0}, decimalSeparator);
    const std::optional<double> left = SecondsLeft(lineCount);
    // A line that stopped moving has no end in sight.
    std::u16string time = u"?";
    if (left)
    {
        // Rounded to whole seconds. Example: 42.4 s gives "0:42", and 3725 s gives "1:02:05".
        const auto total = static_cast<long long>(*left + 0.5);
        time = total >= 3600 ? FormatPrintf(u"%ld:%02ld:%02ld",
                                            {total / 3600, total / 60 % 60, total % 60})
                             : FormatPrintf(u"%ld:%02ld", {total / 60, total % 60});
    }
    return FormatString(IDS_TRANSFER_RATE, {speed, time});
}

} // namespace marvex
