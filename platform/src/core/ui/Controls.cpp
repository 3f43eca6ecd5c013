// Host::Ui controls: event delivery to listeners, back buffers and canvases, child ownership, forms
// built from their resource id, and the frame that owns the forms and the screen.

#include <algorithm>

#include "Host/Ui.h"
#include "app/AppRuntime.h"
#include "graphics/FrameRecorder.h"
#include "graphics/FrontEnd.h"
#include "graphics/OutputScale.h"

namespace Host {
namespace Ui {

namespace {

using Graphics::detail::kFormHeight;
using Graphics::detail::kFormWidth;

// Registers a listener by address. Adding the same one again changes nothing and still succeeds,
// so an event reaches each listener once, in the order of registration. Only the pointer is kept:
// a listener must be removed before it is destroyed.
template <typename T>
result AddOnce(std::vector<T*>& listeners, T* listener) {
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) listeners.push_back(listener);
    return E_SUCCESS;
}

// Erasing keeps the order of the remaining listeners. One that was not registered gives
// E_OBJ_NOT_FOUND and leaves the list as it was.
template <typename T>
result RemoveIfPresent(std::vector<T*>& listeners, T* listener) {
    auto it = std::find(listeners.begin(), listeners.end(), listener);
    if (it == listeners.end()) return E_OBJ_NOT_FOUND;
    listeners.erase(it);
    return E_SUCCESS;
}

}  // namespace

IActionEventListener::~IActionEventListener() = default;
ITouchEventListener::~ITouchEventListener() = default;
IKeyEventListener::~IKeyEventListener() = default;

// ---- Control ----

Control::Control() = default;
Control::~Control() = default;

// The default hooks do nothing and succeed. Frame::AddControl calls OnInitializing once the form
// has its back buffer; the containers call OnTerminating just before they delete a child.
result Control::OnInitializing() { return E_SUCCESS; }
result Control::OnTerminating() { return E_SUCCESS; }
result Control::OnDraw() { return E_SUCCESS; }

result Control::Draw() { return OnDraw(); }

// Presents only when this control draws into the application's screen. With no back buffer, or
// another bitmap, nothing is shown and the result is still success.
result Control::Show() {
    App::detail::AppRuntime* runtime = App::detail::AppRuntime::Current();
    if (!runtime) return E_INVALID_STATE;
    if (backBuffer_ && backBuffer_ == runtime->GetScreen()) runtime->Present();
    return E_SUCCESS;
}

result Control::RequestRedraw(bool show) const {
    App::detail::AppRuntime* runtime = App::detail::AppRuntime::Current();
    if (!runtime) return E_INVALID_STATE;
    runtime->RequestRedraw(*this, show);
    return E_SUCCESS;
}

Graphics::Canvas* Control::GetCanvasN() const {
    if (!backBuffer_) {
        SetLastResult(E_INVALID_STATE);
        return nullptr;
    }
    // A frame of the application's screen is drawn at the output scale of its moment.
    App::detail::AppRuntime* runtime = App::detail::AppRuntime::Current();
    const bool screen = runtime && backBuffer_ == runtime->GetScreen();
    // Done before the canvas is created, so that the canvas starts on a bitmap already fitted to
    // the scale.
    if (screen) Graphics::detail::FitToOutputScale(*backBuffer_);
    Graphics::Canvas* canvas = Graphics::detail::NewCanvasOnBitmap(*backBuffer_);
    if (!canvas) return nullptr;  // NewCanvasOnBitmap has set the last result
    // The screen's frame is recorded and repainted where it changed when the canvas is deleted.
    if (screen) Graphics::detail::RecordFrame(*canvas);
    // Every canvas starts black, so a caller must draw all it wants seen. The clear follows
    // RecordFrame and is therefore issued on a canvas already handed to the recorder.
    canvas->Clear(Graphics::Color::COLOR_BLACK);
    SetLastResult(E_SUCCESS);
    return canvas;
}

result Control::AddTouchEventListener(ITouchEventListener& listener) { return AddOnce(touchListeners_, &listener); }
result Control::RemoveTouchEventListener(ITouchEventListener& listener) {
    return RemoveIfPresent(touchListeners_, &listener);
}
result Control::AddKeyEventListener(IKeyEventListener& listener) { return AddOnce(keyListeners_, &listener); }
result Control::RemoveKeyEventListener(IKeyEventListener& listener) {
    return RemoveIfPresent(keyListeners_, &listener);
}

String Control::GetName() const { return name_; }
void Control::SetName(const String& name) { name_ = name; }
Graphics::Rectangle Control::GetBounds() const { return bounds_; }
// An empty size is accepted; a negative one is refused and the old bounds stay.
result Control::SetBounds(const Graphics::Rectangle& bounds) {
    if (bounds.width < 0 || bounds.height < 0) return E_INVALID_ARG;
    bounds_ = bounds;
    return E_SUCCESS;
}

// Since the loop runs over the copy, a listener removed during delivery still gets this event, and
// one added gets only later events. A listener must therefore not be destroyed while a delivery
// that includes it is running.
void Control::DeliverTouch(TouchStatus status, const Graphics::Point& position, const TouchEventInfo& info) {
    // A copy: a listener may register or remove listeners while being called.
    std::vector<ITouchEventListener*> listeners = touchListeners_;
    for (ITouchEventListener* l : listeners) {
        switch (status) {
            case TOUCH_PRESSED: l->OnTouchPressed(*this, position, info); break;
            case TOUCH_LONG_PRESSED: l->OnTouchLongPressed(*this, position, info); break;
            case TOUCH_RELEASED: l->OnTouchReleased(*this, position, info); break;
            case TOUCH_MOVED: l->OnTouchMoved(*this, position, info); break;
            case TOUCH_DOUBLE_PRESSED: l->OnTouchDoublePressed(*this, position, info); break;
            case TOUCH_FOCUS_IN: l->OnTouchFocusIn(*this, position, info); break;
            case TOUCH_FOCUS_OUT: l->OnTouchFocusOut(*this, position, info); break;
        }
    }
}

void Control::DeliverKey(KeyCode keyCode, bool pressed) {
    // Copied for the same reason as in DeliverTouch, with the same effect on listeners added or
    // removed meanwhile.
    std::vector<IKeyEventListener*> listeners = keyListeners_;
    for (IKeyEventListener* l : listeners) {
        if (pressed) {
            l->OnKeyPressed(*this, keyCode);
        } else {
            l->OnKeyReleased(*this, keyCode);
        }
    }
}

Graphics::Bitmap* Control::GetBackBuffer() const { return backBuffer_; }
// The bitmap is borrowed, not owned: the frame gives its one screen to all its forms and deletes
// it itself. While the pointer is null, GetCanvasN fails with E_INVALID_STATE.
void Control::SetBackBuffer(Graphics::Bitmap* buffer) { backBuffer_ = buffer; }

// ---- Container ----

Container::Container() = default;

Container::~Container() { RemoveAllControls(); }

// On success the container owns the child and later deletes it, so it must come from new despite
// the const reference. The duplicate check sees this container only; a control must not be put in
// two, as each would delete it.
result Container::AddControl(const Control& control) {
    Control* child = const_cast<Control*>(&control);
    if (child == this || std::find(children_.begin(), children_.end(), child) != children_.end()) {
        return E_INVALID_ARG;
    }
    children_.push_back(child);
    return E_SUCCESS;
}

result Container::RemoveControl(const Control& control) {
    auto it = std::find(children_.begin(), children_.end(), &control);
    if (it == children_.end()) return E_OBJ_NOT_FOUND;
    Control* child = *it;
    // Taken off the list before the callback: OnTerminating sees a container without this child,
    // and a nested removal finds nothing instead of deleting it twice.
    children_.erase(it);
    child->OnTerminating();
    delete child;
    return E_SUCCESS;
}

void Container::RemoveAllControls() {
    // The list is read again on each pass and holds no iterator across OnTerminating, so that
    // callback may itself change the children. The last one added goes first.
    while (!children_.empty()) {
        Control* child = children_.back();
        children_.pop_back();
        child->OnTerminating();
        delete child;
    }
}

// Looks through all direct children before descending, so a direct child wins over a deeper one of
// the same name. Among equal names on one level the first added wins.
Control* Container::GetControl(const String& name, bool recursive) const {
    for (Control* child : children_) {
        if (child->GetName() == name) return child;
    }
    if (recursive) {
        for (Control* child : children_) {
            Container* inner = dynamic_cast<Container*>(child);
            if (!inner) continue;
            if (Control* found = inner->GetControl(name, true)) return found;
        }
    }
    return nullptr;
}

int Container::GetControlCount() const { return static_cast<int>(children_.size()); }

Control* Container::GetControlAt(int index) const {
    if (index < 0 || index >= GetControlCount()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

namespace Controls {

// ---- Button ----

Button::Button() = default;
Button::~Button() = default;
void Button::SetActionId(int actionId) { actionId_ = actionId; }
int Button::GetActionId() const { return actionId_; }
result Button::AddActionEventListener(IActionEventListener& listener) { return AddOnce(actionListeners_, &listener); }

void Button::Press() {
    std::vector<IActionEventListener*> listeners = actionListeners_;
    // The action id is read again for each listener, so one that changes it changes what the later
    // ones receive.
    for (IActionEventListener* l : listeners) l->OnActionPerformed(*this, actionId_);
}

// ---- Form ----

Form::Form() = default;
Form::~Form() = default;

result Form::Construct(const String& resourceId) {
    // The one form resource: the whole screen, no child controls.
    if (resourceId != String(L"IDF_FORM1")) return E_OBJ_NOT_FOUND;
    SetName(resourceId);
    return SetBounds(Graphics::Rectangle(0, 0, kFormWidth, kFormHeight));
}

// ---- Frame ----

Frame::Frame() {
    screen_ = new Graphics::Bitmap();
    // If the bitmap cannot be constructed, screen_ becomes null. The frame and its forms then have
    // no back buffer, and GetCanvasN reports E_INVALID_STATE.
    if (IsFailed(screen_->Construct(kFormWidth, kFormHeight, Graphics::BITMAP_PIXEL_FORMAT_ARGB8888))) {
        delete screen_;
        screen_ = nullptr;
    }
    SetBounds(Graphics::Rectangle(0, 0, kFormWidth, kFormHeight));
    SetBackBuffer(screen_);
}

Frame::~Frame() {
    // The forms go first: they may still draw into the screen while terminating.
    RemoveAllControls();
    current_ = nullptr;
    delete screen_;
}

// Takes forms only. The back buffer is set before OnInitializing so the form can already draw
// there. If OnInitializing fails, its result is returned but the form stays a child owned by the
// frame; after any earlier failure it still belongs to the caller.
result Frame::AddControl(const Control& control) {
    Form* form = dynamic_cast<Form*>(const_cast<Control*>(&control));
    if (!form) return E_INVALID_ARG;
    result r = Container::AddControl(control);
    if (IsFailed(r)) return r;
    form->SetBackBuffer(screen_);
    return form->OnInitializing();
}

// Matches by address. A form that was not added is refused, and the previous current form stays.
result Frame::SetCurrentForm(const Form& form) {
    for (int i = 0; i < GetControlCount(); ++i) {
        if (GetControlAt(i) == &form) {
            current_ = &form;
            return E_SUCCESS;
        }
    }
    return E_OBJ_NOT_FOUND;
}

// current_ is not cleared when its form is removed, so it may hold the address of a deleted form.
// It is only compared here, and not dereferenced.
Form* Frame::GetCurrentForm() const {
    // Only while it is still one of the frame's forms.
    for (int i = 0; i < GetControlCount(); ++i) {
        if (GetControlAt(i) == current_) return const_cast<Form*>(current_);
    }
    return nullptr;
}

}  // namespace Controls
}  // namespace Ui
}  // namespace Host
