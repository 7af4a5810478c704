// Notices when another X client destroys a window of ours (xdotool
// windowclose, a crashed window manager's clean-up): Qt would go on running
// with nothing on the screen.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

#include <functional>

class DestroyWatch final : public QAbstractNativeEventFilter {
public:
    // Installed for its lifetime; `onDestroyed` runs when the platform
    // destroys `window`'s native window.
    DestroyWatch(QWidget* window, std::function<void()> onDestroyed);
    ~DestroyWatch() override;
    DestroyWatch(const DestroyWatch&) = delete;
    DestroyWatch& operator=(const DestroyWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QPointer<QWidget> window_;
    std::function<void()> onDestroyed_;
};
