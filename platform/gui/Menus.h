// The framework's pop-up menu over QMenu: popped up at a screen point with
// an alignment, modal until it closes, knowing the control it popped up for.
#pragma once

#include <QMenu>
#include <QPoint>
#include <QPointer>

#include <functional>

class TPopupMenu : public QMenu {
    Q_OBJECT
    Q_PROPERTY(bool AutoPopup READ AutoPopup WRITE SetAutoPopup)
    Q_PROPERTY(TPopupAlignment Alignment READ Alignment WRITE SetAlignment)

public:
    enum TPopupAlignment { paLeft, paRight, paCenter };
    Q_ENUM(TPopupAlignment)

    explicit TPopupMenu(QWidget* Parent = nullptr);

    bool AutoPopup() const { return FAutoPopup; }
    void SetAutoPopup(bool Value) { FAutoPopup = Value; }
    TPopupAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TPopupAlignment Value) { FAlignment = Value; }
    QObject* PopupComponent() const { return FPopupComponent; }
    void SetPopupComponent(QObject* Value) { FPopupComponent = Value; }
    // Where the last Popup was asked for, in screen coordinates (device-
    // independent pixels, as Qt places windows).
    QPoint PopupPoint() const { return FPopupPoint; }

    // Shows the menu with its left edge, right edge or middle at X (by
    // Alignment) and its top at Y, and returns once it has closed. OnPopup
    // runs first.
    virtual void Popup(int X, int Y);

    std::function<void(QObject* Sender)> OnPopup;

private:
    bool FAutoPopup = true;
    TPopupAlignment FAlignment = paLeft;
    QPointer<QObject> FPopupComponent;
    QPoint FPopupPoint;
};
