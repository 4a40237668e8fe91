#pragma once

#include <QTimer>
#include <QWidget>

namespace marvex
{

// The looping clip of the progress dialog: a sheet flies between a PC and
// the instrument. Drawn here rather than loaded, and runs only while shown.
class CTransferAnimation : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kFrameCount = 34;
    static constexpr int kFrameInterval = 100; // ms
    static constexpr int kWidth = 272;
    static constexpr int kHeight = 60;

    explicit CTransferAnimation(QWidget* parent = nullptr);

    // Downloads fly from the instrument to the PC, uploads the other way.
    void SetTowardsPc(bool towardsPc);
    int Frame() const { return m_nFrame; }
    bool IsRunning() const { return m_timer.isActive(); }

    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnTimer();

    QTimer m_timer;
    int m_nFrame = 0;
    bool m_bTowardsPc = true;
};

} // namespace marvex
