// Host::Ui: controls (Control, Container, Form, Frame, Button), key codes and the listener interfaces
// for actions, touches and keys. The event loop of Host::App delivers events here. Depends on Host/Graphics.h.
#pragma once

#include <vector>

#include "Host/Base.h"
#include "Host/Graphics.h"

namespace Host {
namespace Ui {

enum KeyCode {
    KEY_INVALID = 0,
    KEY_SIDE_UP = 1,    // Up, Page Up, +, volume up
    KEY_SIDE_DOWN = 2,  // Down, Page Down, -, volume down
    KEY_OK = 3,         // Return
    KEY_LEFT = 4,
    KEY_RIGHT = 5,
    KEY_CLEAR = 6,      // Backspace, Delete
    KEY_OTHER = 7,      // any other key
};

enum TouchStatus {
    TOUCH_PRESSED,
    TOUCH_LONG_PRESSED,
    TOUCH_RELEASED,
    TOUCH_MOVED,
    TOUCH_DOUBLE_PRESSED,
    TOUCH_FOCUS_IN,
    TOUCH_FOCUS_OUT,
};

/// Details of a touch event beyond its position.
class TouchEventInfo {
public:
    TouchEventInfo() = default;
    TouchEventInfo(TouchStatus status, const Graphics::Point& start, const Graphics::Point& current)
        : status_(status), start_(start), current_(current) {}
    TouchStatus GetTouchStatus() const { return status_; }
    Graphics::Point GetStartPosition() const { return start_; }
    Graphics::Point GetCurrentPosition() const { return current_; }

private:
    TouchStatus status_ = TOUCH_PRESSED;
    Graphics::Point start_;
    Graphics::Point current_;
};

class Control;

class IActionEventListener {
public:
    virtual ~IActionEventListener();
    virtual void OnActionPerformed(const Control& source, int actionId) = 0;
};

class ITouchEventListener {
public:
    virtual ~ITouchEventListener();
    virtual void OnTouchPressed(const Control& source, const Graphics::Point& currentPosition,
                                const TouchEventInfo& touchInfo) = 0;
    virtual void OnTouchLongPressed(const Control& source, const Graphics::Point& currentPosition,
                                    const TouchEventInfo& touchInfo) = 0;
    virtual void OnTouchReleased(const Control& source, const Graphics::Point& currentPosition,
                                 const TouchEventInfo& touchInfo) = 0;
    virtual void OnTouchMoved(const Control& source, const Graphics::Point& currentPosition,
                              const TouchEventInfo& touchInfo) = 0;
    virtual void OnTouchDoublePressed(const Control& source, const Graphics::Point& currentPosition,
                                      const TouchEventInfo& touchInfo) = 0;
    virtual void OnTouchFocusIn(const Control& source, const Graphics::Point& currentPosition,
                                const TouchEventInfo& touchInfo) = 0;
    virtual void OnTouchFocusOut(const Control& source, const Graphics::Point& currentPosition,
                                 const TouchEventInfo& touchInfo) = 0;
};

class IKeyEventListener {
public:
    virtual ~IKeyEventListener();
    virtual void OnKeyPressed(const Control& source, KeyCode keyCode) = 0;
    virtual void OnKeyReleased(const Control& source, KeyCode keyCode) = 0;
    virtual void OnKeyLongPressed(const Control& source, KeyCode keyCode) = 0;
};

/// A rectangle of the screen that draws itself and receives events.
class Control : public Object {
public:
    Control();
    ~Control() override;

    /// Called once the control has been added to its parent.
    virtual result OnInitializing();
    /// Called before the control is destroyed with its parent.
    virtual result OnTerminating();
    /// Paints the control; called by the loop after a redraw request.
    virtual result OnDraw();

    /// Runs OnDraw now (into the back buffer).
    result Draw();
    /// Presents what has been drawn.
    result Show();
    /// Asks the loop for OnDraw soon (coalesced); with show, what is drawn is then presented.
    result RequestRedraw(bool show = true) const;
    /// A new canvas drawing into the control's back buffer (cleared to black), owned by the caller;
    /// null when the control has none.
    Graphics::Canvas* GetCanvasN() const;

    result AddTouchEventListener(ITouchEventListener& listener);
    result RemoveTouchEventListener(ITouchEventListener& listener);
    result AddKeyEventListener(IKeyEventListener& listener);
    result RemoveKeyEventListener(IKeyEventListener& listener);

    String GetName() const;
    void SetName(const String& name);
    Graphics::Rectangle GetBounds() const;
    result SetBounds(const Graphics::Rectangle& bounds);

    /// Event delivery from the loop: calls every registered listener in registration order.
    /// A listener registered twice is called once.
    void DeliverTouch(TouchStatus status, const Graphics::Point& position, const TouchEventInfo& info);
    void DeliverKey(KeyCode keyCode, bool pressed);

    /// The back buffer the control draws into (the frame's screen for a form); null when none.
    Graphics::Bitmap* GetBackBuffer() const;
    void SetBackBuffer(Graphics::Bitmap* buffer);

private:
    String name_;
    Graphics::Rectangle bounds_;
    std::vector<ITouchEventListener*> touchListeners_;
    std::vector<IKeyEventListener*> keyListeners_;
    Graphics::Bitmap* backBuffer_ = nullptr;
};

/// A control that owns child controls.
class Container : public Control {
public:
    Container();
    /// Deletes the children it owns.
    ~Container() override;
    /// Takes ownership of control (E_INVALID_ARG when it is already a child or is this container).
    virtual result AddControl(const Control& control);
    /// Runs the child's OnTerminating and deletes it; E_OBJ_NOT_FOUND when it is not a child.
    result RemoveControl(const Control& control);
    /// Terminates and deletes every child, last added first.
    void RemoveAllControls();
    /// The child named name, or null.
    Control* GetControl(const String& name, bool recursive = false) const;
    int GetControlCount() const;
    Control* GetControlAt(int index) const;

private:
    std::vector<Control*> children_;
};

namespace Controls {

class Button : public Control {
public:
    Button();
    ~Button() override;
    void SetActionId(int actionId);
    int GetActionId() const;
    result AddActionEventListener(IActionEventListener& listener);
    /// Calls every action listener with the action id.
    void Press();

private:
    int actionId_ = 0;
    std::vector<IActionEventListener*> actionListeners_;
};

/// A full-screen page built from a form resource; "IDF_FORM1" gives an 800x480 form with no children.
class Form : public Container {
public:
    Form();
    ~Form() override;
    /// E_OBJ_NOT_FOUND for a resource id that names no form.
    result Construct(const String& resourceId);
};

/// The application frame's control: holds the forms and knows the current one.
class Frame : public Container {
public:
    Frame();
    ~Frame() override;
    /// Takes ownership of a form, gives it the screen's back buffer and runs its OnInitializing.
    result AddControl(const Control& control) override;
    /// E_OBJ_NOT_FOUND when form is not one of the frame's.
    result SetCurrentForm(const Form& form);
    /// The current form, or null.
    Form* GetCurrentForm() const;
    /// The 800x480 screen the forms draw into.
    Graphics::Bitmap* GetScreen() const { return screen_; }

private:
    const Form* current_ = nullptr;
    Graphics::Bitmap* screen_ = nullptr;
};

}  // namespace Controls
}  // namespace Ui
}  // namespace Host
