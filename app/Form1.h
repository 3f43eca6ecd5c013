// Form1: the program's one full-screen form. Owns the game object and the frame timer, turns each
// timer expiry into a redraw and each redraw into one game frame, routes touches to the game and
// steps the sound volumes on the side keys. Depends on Host/Ui.h, Host/Base.h and game/SwishmoGame.h.
#pragma once

#include "Host/Base.h"
#include "Host/Graphics.h"
#include "Host/Ui.h"
#include "game/SwishmoGame.h"

class Form1 : public Host::Ui::Controls::Form,
              public Host::Ui::IActionEventListener,
              public Host::Base::Runtime::ITimerEventListener,
              public Host::Ui::ITouchEventListener,
              public Host::Ui::IKeyEventListener {
public:
    Form1();
    ~Form1() override;

    /// Builds the form from its resource "IDF_FORM1". Always true.
    bool Initialize();

    /// Sets pForm1, registers the form as its own listener, initialises the game and starts the frame
    /// timer at 100 ms.
    Host::result OnInitializing() override;
    Host::result OnTerminating() override;
    /// One game frame on a fresh canvas.
    Host::result OnDraw() override;

    void OnActionPerformed(const Host::Ui::Control& source, int actionId) override;
    void OnTouchDoublePressed(const Host::Ui::Control& source, const Host::Graphics::Point& currentPosition,
                              const Host::Ui::TouchEventInfo& touchInfo) override;
    void OnTouchFocusIn(const Host::Ui::Control& source, const Host::Graphics::Point& currentPosition,
                        const Host::Ui::TouchEventInfo& touchInfo) override;
    void OnTouchFocusOut(const Host::Ui::Control& source, const Host::Graphics::Point& currentPosition,
                         const Host::Ui::TouchEventInfo& touchInfo) override;
    void OnTouchLongPressed(const Host::Ui::Control& source, const Host::Graphics::Point& currentPosition,
                            const Host::Ui::TouchEventInfo& touchInfo) override;
    void OnTouchMoved(const Host::Ui::Control& source, const Host::Graphics::Point& currentPosition,
                      const Host::Ui::TouchEventInfo& touchInfo) override;
    void OnTouchPressed(const Host::Ui::Control& source, const Host::Graphics::Point& currentPosition,
                        const Host::Ui::TouchEventInfo& touchInfo) override;
    void OnTouchReleased(const Host::Ui::Control& source, const Host::Graphics::Point& currentPosition,
                         const Host::Ui::TouchEventInfo& touchInfo) override;
    /// Re-reads silent mode; key codes 1 and 2 step all six volumes by 5 when every clip is open.
    void OnKeyPressed(const Host::Ui::Control& source, Host::Ui::KeyCode keyCode) override;
    void OnKeyReleased(const Host::Ui::Control& source, Host::Ui::KeyCode keyCode) override;
    void OnKeyLongPressed(const Host::Ui::Control& source, Host::Ui::KeyCode keyCode) override;
    /// Re-arms the timer with 34 ms, then asks for a redraw.
    void OnTimerExpired(Host::Base::Runtime::Timer& timer) override;

    Host::Ui::Controls::Button* pButtonOk;  // not owned; null when the form has no "IDC_BUTTON_OK"
    SwishmoGame game;
    Host::Base::Runtime::Timer* pTimer;  // owned

private:
    bool AllPlayersOpen() const;
};

/// The one form; set by its OnInitializing.
extern Form1* pForm1;
