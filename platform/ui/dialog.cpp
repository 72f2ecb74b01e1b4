/*
 * Builds a dialog from a resource template and keeps its controls as a vector whose order sets the
 * tab order and the radio groups. It places the window, opens and closes it, and mirrors its
 * placement and properties into an optional window registration. Create places the window and
 * records it in a process-wide list of open windows, whose newest entry becomes the default owner.
 * It then runs OnInitDialog, which by default fills the controls from the members, picks the first
 * focus and shows the window. DoModal hands control to the backend's modal loop until EndDialog
 * records a code, then destroys the window. Control setters store values and report them to the
 * backend through Changed. Messages go through Dispatch, which calls the registered handlers, and
 * the Input* methods play user actions through the same focus and notification path.
 */
#include "platform/ui/dialog.h"

#include <algorithm>
#include <charconv>

#include "platform/os/window_registry.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"

namespace ui {
namespace {

// Keeps bits 0 to 15; for 0x00030004 LowWord gives 4 and HighWord gives 3.
unsigned LowWord(uintptr_t v) {
    return static_cast<unsigned>(v & 0xFFFF);
}
unsigned HighWord(uintptr_t v) {
    return static_cast<unsigned>((v >> 16) & 0xFFFF);
}
// Does the reverse of LowWord/HighWord: (4, 3) gives 0x00030004. Each half is masked to 16 bits
// first, so larger values lose their upper bits.
uintptr_t MakeWParam(unsigned low, unsigned high) {
    return static_cast<uintptr_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}

// Has and HasNot are tested separately. A kind in the list is a tab stop unless its style reports
// HasNot, while any other kind, radio buttons included, needs an explicit Has.
bool TakesFocusByDefault(const Control& c) {
    if (c.style.HasNot("WS_TABSTOP"))
        return false;
    switch (c.kind) {
        case ControlKind::Edit:
        case ControlKind::ComboBox:
        case ControlKind::ListBox:
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
        case ControlKind::CheckBox:
            return true;
        default:
            return c.style.Has("WS_TABSTOP");
    }
}

// The created windows, oldest first.
std::vector<Dialog*>& OpenWindows() {
    // A function-local static, built on first use and shared by every Dialog. Create appends to it
    // and DestroyWindow removes from it, so back() is the newest window still open.
    static std::vector<Dialog*> open;
    return open;
}

// Focus moves, clicks, selections, tab stops and mnemonics all require a control to be both
// visible and enabled.
bool IsUsable(const Control& c) {
    return c.visible && c.enabled;
}

// These kinds never take the focus. A click on them still reaches Notify as BN_CLICKED.
bool CanHoldFocus(const Control& c) {
    switch (c.kind) {
        case ControlKind::Static:
        case ControlKind::GroupBox:
        case ControlKind::Frame:
        case ControlKind::Icon:
            return false;
        default:
            return true;
    }
}

}  // namespace

// Without a matching template hasTemplate_ stays false, so Create returns false and DoModal
// returns -1.
Dialog::Dialog(unsigned templateId, Dialog* parent) : templateId_(templateId), parent_(parent) {
    if (const DialogTemplate* t = FindDialogTemplate(templateId)) {
        hasTemplate_ = true;
        BuildFromTemplate(*t);
    }
}

// DestroyWindow acts only on a created window. The two calls after it still run, because SetTimer,
// PostMessage and RegisterWindow can all be used before Create.
Dialog::~Dialog() {
    DestroyWindow();
    // Timers, messages and a registration may have been set up before the window existed.
    Unregister();
    EventLoop::Get().Forget(this);
}

// The input source is removed before the registration is released, because the loop's callback
// holds a raw pointer to it.
void Dialog::Unregister() {
    if (!registration_)
        return;
    EventLoop::Get().RemoveInputSource(registration_->Fd());
    registration_.reset();
}

// Template coordinates are dialog units and are converted to pixels here. PlaceWindow runs so
// windowRect_ has a value before Create, which places the window again once an owner is known.
void Dialog::BuildFromTemplate(const DialogTemplate& t) {
    title_ = t.caption;
    const StyleSet& s = t.style;
    minimizeBox_ = s.Has("WS_MINIMIZEBOX");
    resizable_ = s.Has("WS_THICKFRAME");
    hasCaption_ = s.Has("WS_CAPTION");
    // A caption alone is enough to give the window side borders.
    hasFrame_ =
        s.Has("DS_MODALFRAME") || s.Has("WS_THICKFRAME") || s.Has("WS_BORDER") || hasCaption_;
    centred_ = s.Has("DS_CENTER");
    templatePosition_ = {DluToPixelsX(t.x), DluToPixelsY(t.y)};
    visible_ = true;
    clientSize_ = {DluToPixelsX(t.cx), DluToPixelsY(t.cy)};
    PlaceWindow();

    controls_.clear();
    for (const ControlTemplate& ct : t.controls) {
        Control c;
        // A negative template id becomes kNoControlId.
        c.id = ct.id < 0 ? kNoControlId : static_cast<unsigned>(ct.id);
        c.kind = ct.kind;
        // For an icon control the template text is the icon's name, and the visible text stays
        // empty.
        c.text = ct.kind == ControlKind::Icon ? std::string() : ct.text;
        c.iconName = ct.kind == ControlKind::Icon ? ct.text : std::string();
        c.style = ct.style;
        c.alignment = ct.alignment;
        c.rect = {DluToPixelsX(ct.x), DluToPixelsY(ct.y), DluToPixelsX(ct.x + ct.cx),
                  DluToPixelsY(ct.y + ct.cy)};
        // HasNot is used here, so a template that says nothing about WS_VISIBLE gives a visible
        // control. Only an explicit exclusion hides it.
        c.visible = !ct.style.HasNot("WS_VISIBLE");
        c.enabled = !ct.style.Has("WS_DISABLED");
        c.groupStart = ct.style.Has("WS_GROUP");
        c.autoCheck = ct.style.Has("AUTO");
        c.readOnly = ct.style.Has("ES_READONLY");
        c.digitsOnly = ct.style.Has("ES_NUMBER");
        c.multiline = ct.style.Has("ES_MULTILINE");
        c.setBuddyInt = ct.style.Has("UDS_SETBUDDYINT");
        // Auto-buddy takes the control directly before the spin in template order. A spin that
        // comes first gets no buddy from this.
        if (c.kind == ControlKind::Spin && ct.style.Has("UDS_AUTOBUDDY") && !controls_.empty()) {
            c.buddy = controls_.back().id;
        }
        controls_.push_back(std::move(c));
    }
}

// Window size is the client size plus the frame. For client 300x200, border 4 and caption 20, the
// window is 308 wide and 200+20+4+4 = 228 high.
void Dialog::PlaceWindow() {
    const Backend& backend = GetBackend();
    FrameMetrics frame = backend.WindowFrame();
    frameX_ = hasFrame_ ? frame.border : 0;
    captionY_ = hasCaption_ ? frame.caption : 0;
    // Until the window system has framed the window, its bottom edge is taken to be as
    // thick as the sides.
    frameBottom_ = frameX_;
    int width = clientSize_.cx + 2 * frameX_;
    int height = clientSize_.cy + captionY_ + frameX_ + frameBottom_;
    // owner_ is null until Create sets it, so placement at construction centres on the work area.
    const Rect near = owner_ ? owner_->GetWindowRect() : Rect{};
    const Rect area = backend.WorkArea(near);
    // A window whose resource places it at 0, 0 opens centred on its owner, or on the
    // screen without one; either way wholly on the screen, frame included.
    if (centred_ || templatePosition_ == Point{}) {
        const Rect on = owner_ ? near : area;
        const int left = on.left + (on.Width() - width) / 2;
        const int top = on.top + (on.Height() - height) / 2;
        windowRect_ = KeepWithin({left, top, left + width, top + height}, area);
    } else {
        windowRect_ = {templatePosition_.x, templatePosition_.y, templatePosition_.x + width,
                       templatePosition_.y + height};
    }
}

// --- life ---------------------------------------------------------------------

bool Dialog::Create() {
    if (created_)
        return true;
    if (!hasTemplate_)
        return false;
    // The parent is the owner only while it is created; otherwise the newest open window is. That
    // may be none.
    owner_ = parent_ && parent_->IsCreated() ? parent_ : nullptr;
    if (!owner_ && !OpenWindows().empty())
        owner_ = OpenWindows().back();
    // The window is placed again now that the owner is known. placedAt_ lets ShowWindow tell
    // whether OnInitDialog moved it.
    PlaceWindow();
    placedAt_ = windowRect_;
    // The window is listed before OnInitDialog runs, so a dialog created from inside it takes this
    // one as owner.
    OpenWindows().push_back(this);
    created_ = true;
    // These flags are reset so a dialog can be created again after DestroyWindow.
    shown_ = false;
    destroyed_ = false;
    ended_ = false;
    endCode_ = 0;
    // The window starts hidden with a show pending. If OnInitDialog calls ShowWindow itself,
    // showPending_ is cleared and Create does not show it again.
    visible_ = false;
    showPending_ = true;
    GetBackend().Created(*this);
    // The automatic focus is set only when OnInitDialog returns true and chose no focus. Index
    // controls_.size() is the place before the first control, so with 5 controls the search starts
    // at (5+1) % 6 = 0.
    if (OnInitDialog() && focus_ == 0) {
        const size_t first = NextTabStop(controls_.size());
        if (first < controls_.size()) {
            focus_ = controls_[first].id;
            SelectWholeText(focus_);
        }
    }
    if (showPending_)
        ShowWindow(true);
    // This posts one WM_PAINT; repeated calls add nothing until it is dispatched.
    Invalidate();
    return true;
}

// modal_ is set before Create so OnInitDialog already sees a modal dialog.
intptr_t Dialog::DoModal() {
    modal_ = true;
    if (!Create()) {
        modal_ = false;
        return -1;
    }
    // If EndDialog ran during OnInitDialog, the loop is skipped. Without any EndDialog the result
    // is the 0 that Create stored.
    if (!ended_)
        GetBackend().RunModal(*this);
    intptr_t code = endCode_;
    DestroyWindow();
    modal_ = false;
    return code;
}

// destroyed_ is set before the destroy handler runs, so a DestroyWindow called from that handler
// returns at once.
void Dialog::DestroyWindow() {
    if (!created_ || destroyed_)
        return;
    destroyed_ = true;
    if (destroy_)
        destroy_();
    EventLoop::Get().Forget(this);
    Unregister();
    GetBackend().Destroyed(*this);
    std::vector<Dialog*>& open = OpenWindows();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    // Windows this one owned lose their owner rather than keep a pointer to a closed window.
    for (Dialog* other : open) {
        if (other->owner_ == this)
            other->owner_ = nullptr;
    }
    owner_ = nullptr;
    created_ = false;
}

// Only records the end. The window stays open until DoModal, after its loop returns, destroys it.
void Dialog::EndDialog(intptr_t code) {
    ended_ = true;
    endCode_ = code;
}

// A fresh DataExchange per call means a failure from an earlier call never carries over.
bool Dialog::UpdateData(bool saveAndValidate) {
    DataExchange dx(*this, saveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

// The default loads the members into the controls and returns true, so Create picks the first tab
// stop as focus.
bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void Dialog::DoDataExchange(DataExchange&) {}

// On a failed check the dialog stays open. The failing exchange has already shown its message.
void Dialog::OnOK() {
    if (UpdateData(true))
        EndDialog(IDOK);
}

void Dialog::OnCancel() {
    EndDialog(IDCANCEL);
}

// Id 0 means no control, so only the box is shown.
void Dialog::ShowDataExchangeError(unsigned id, const std::string& text) {
    MessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    if (id != 0)
        ReturnFocus(id);
}

// SetSel clamps npos to the text length, so this selects all of an edit's text. Other kinds are
// left alone.
void Dialog::SelectWholeText(unsigned id) {
    if (const Control* c = FindItem(id); c && c->IsEdit())
        SetSel(id, 0, std::string::npos);
}

// --- controls -------------------------------------------------------------------

Control* Dialog::FindItem(unsigned id) {
    for (Control& c : controls_) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

// The unknown id is reported but null is still returned, and every caller here checks for null. A
// dialog without a template reports nothing.
Control* Dialog::GetDlgItem(unsigned id) {
    Control* c = FindItem(id);
    // Code that asks for a control its resource does not define is wrong; id 0 is "none".
    if (!c && id != 0 && hasTemplate_)
        GetBackend().UnknownControl(*this, id);
    return c;
}

// Shares the non-const lookup. Its only side effect is the backend report for an unknown id.
const Control* Dialog::GetDlgItem(unsigned id) const {
    return const_cast<Dialog*>(this)->GetDlgItem(id);
}

// Before Create, changes are only stored; the backend sees them when the window is created.
void Dialog::Changed(unsigned id) {
    if (created_)
        GetBackend().Changed(*this, id);
}

// inChange_ lists edits whose EN_UPDATE/EN_CHANGE handlers are running. A nested set on the same
// id stores the text and calls Changed, then returns without notifying. The entry is removed by
// value, not by popping, so nested sets on other ids each remove their own.
void Dialog::SetTextAndNotify(Control& c, std::string text) {
    c.text = std::move(text);
    unsigned id = c.id;
    Changed(id);
    if (c.kind == ControlKind::Edit) {
        // An edit reports every change of its text, also one made by the program; a handler
        // that sets the text again is not told of its own change a second time.
        if (std::find(inChange_.begin(), inChange_.end(), id) != inChange_.end())
            return;
        inChange_.push_back(id);
        Notify(id, EN_UPDATE);
        Notify(id, EN_CHANGE);
        inChange_.erase(std::find(inChange_.begin(), inChange_.end(), id));
    }
}

// The selection collapses to the start only when the text really changes. Setting the same text
// keeps it.
void Dialog::SetDlgItemText(unsigned id, std::string_view text) {
    if (Control* c = GetDlgItem(id)) {
        if (c->text != text)
            c->selStart = c->selEnd = 0;
        SetTextAndNotify(*c, std::string(text));
    }
}

std::string Dialog::GetDlgItemText(unsigned id) const {
    const Control* c = GetDlgItem(id);
    return c ? c->text : std::string();
}

// Plain decimal, so -12 gives "-12" and triggers the same edit notifications as any text set.
void Dialog::SetDlgItemInt(unsigned id, long long value) {
    SetDlgItemText(id, std::to_string(value));
}

void Dialog::ShowItem(unsigned id, bool show) {
    if (Control* c = GetDlgItem(id)) {
        c->visible = show;
        Changed(id);
    }
}

void Dialog::EnableItem(unsigned id, bool enable) {
    if (Control* c = GetDlgItem(id)) {
        c->enabled = enable;
        // Disabling the focused control clears the focus silently, with no EN_KILLFOCUS.
        if (!enable && focus_ == id)
            focus_ = 0;
        Changed(id);
    }
}

bool Dialog::IsItemVisible(unsigned id) const {
    const Control* c = GetDlgItem(id);
    return c && c->visible;
}

bool Dialog::IsItemEnabled(unsigned id) const {
    const Control* c = GetDlgItem(id);
    return c && c->enabled;
}

void Dialog::CheckDlgButton(unsigned id, int check) {
    if (Control* c = GetDlgItem(id)) {
        c->check = check;
        Changed(id);
    }
}

int Dialog::IsDlgButtonChecked(unsigned id) const {
    const Control* c = GetDlgItem(id);
    return c ? c->check : 0;
}

// Works by id range, not by radio group. Every control whose id lies in [first, last] is set,
// whatever its kind.
void Dialog::CheckRadioButton(unsigned first, unsigned last, unsigned id) {
    for (Control& c : controls_) {
        if (c.id >= first && c.id <= last) {
            c.check = c.id == id ? BST_CHECKED : BST_UNCHECKED;
            Changed(c.id);
        }
    }
}

// Returns a half-open index range [first, last); a non-radio or out-of-range index gives an empty
// one. Example: 0 static, 1 radio (group start), 2 radio, 3 radio, 4 radio (group start). From 2,
// first moves back to 1 and stops at the group start, last moves from 3 to 4 and stops at the next
// group start, giving {1, 4}.
Dialog::IndexRange Dialog::RadioGroupAt(size_t index) const {
    auto isRadio = [this](size_t i) { return controls_[i].kind == ControlKind::RadioButton; };
    if (index >= controls_.size() || !isRadio(index))
        return {index, index};
    IndexRange group{index, index + 1};
    while (group.first > 0 && !controls_[group.first].groupStart && isRadio(group.first - 1))
        --group.first;
    while (group.last < controls_.size() && isRadio(group.last) &&
           !controls_[group.last].groupStart)
        ++group.last;
    return group;
}

// Gives the checked usable button, or else the first usable one, or else group.last when no button
// is usable.
size_t Dialog::RadioGroupStop(IndexRange group) const {
    size_t stop = group.last;
    for (size_t i = group.first; i < group.last; ++i) {
        if (!IsUsable(controls_[i]))
            continue;
        if (controls_[i].check == BST_CHECKED)
            return i;
        stop = std::min(stop, i);
    }
    return stop;
}

// No focus, or a focus id not found, gives controls_.size(), the place before the first control in
// the tab cycle.
size_t Dialog::FocusIndex() const {
    for (size_t i = 0; i < controls_.size() && focus_ != 0; ++i) {
        if (controls_[i].id == focus_)
            return i;
    }
    return controls_.size();
}

// Cycles over count + 1 places, the extra one being the gap before the first control, and visits
// each control once. For count 4 and index 2 it visits 3, the gap, 0 and 1, but never 2 again. It
// returns count when nothing can take the focus.
size_t Dialog::NextTabStop(size_t index) const {
    const size_t count = controls_.size();
    const IndexRange own = RadioGroupAt(index);
    for (size_t step = 1; step <= count; ++step) {
        const size_t i = (index + step) % (count + 1);
        if (i == count)
            continue;  // the place before the first control
        const Control& c = controls_[i];
        if (!TakesFocusByDefault(c))
            continue;
        if (c.kind == ControlKind::RadioButton) {
            // Tab leaves the group it is in and comes into another one at its stop.
            const IndexRange group = RadioGroupAt(i);
            // This holds only when the search starts on a radio button. Tab then skips every
            // button of that button's own group.
            if (group.first == own.first && own.last > own.first)
                continue;
            const size_t stop = RadioGroupStop(group);
            // A group with no usable button is passed over and the search goes on.
            if (stop < group.last)
                return stop;
        } else if (IsUsable(c)) {
            return i;
        }
    }
    return count;
}

void Dialog::MoveItem(unsigned id, const Rect& rect) {
    if (Control* c = GetDlgItem(id)) {
        c->rect = rect;
        Changed(id);
    }
}

void Dialog::SetItemTextColor(unsigned id, Color color) {
    if (Control* c = GetDlgItem(id)) {
        c->textColor = color;
        Changed(id);
    }
}

void Dialog::SetCtlColorHandler(unsigned id, std::function<Color()> handler) {
    if (Control* c = GetDlgItem(id)) {
        c->ctlColor = std::move(handler);
        Changed(id);
    }
}

// The id arrives as int and is reinterpreted as unsigned for the lookup.
void Dialog::SetControlIcon(int id, std::string_view iconName) {
    if (Control* c = GetDlgItem(static_cast<unsigned>(id))) {
        c->iconName = std::string(iconName);
        Changed(c->id);
    }
}

void Dialog::SetReadOnly(unsigned id, bool readOnly) {
    if (Control* c = GetDlgItem(id)) {
        c->readOnly = readOnly;
        Changed(id);
    }
}

// A limit of 0 means no limit in ReplaceTyped. No change is reported, since nothing visible
// changes.
void Dialog::LimitText(unsigned id, size_t limit) {
    if (Control* c = GetDlgItem(id))
        c->limit = limit;
}

// Both ends are clamped to the text length, and may arrive in either order. selectionSets counts
// every successful call.
void Dialog::SetSel(unsigned id, size_t start, size_t end) {
    Control* c = GetDlgItem(id);
    if (!c || !c->IsEdit())
        return;
    c->selStart = std::min(start, c->text.size());
    c->selEnd = std::min(end, c->text.size());
    ++c->selectionSets;
    Changed(id);
}

void Dialog::ResetContent(unsigned id) {
    if (Control* c = GetDlgItem(id)) {
        c->items.clear();
        // Clearing the items also clears the selection, so no stale index is left.
        c->selection = -1;
        Changed(id);
    }
}

// Returns the new item's index, counting from 0, or -1 when the control is unknown.
int Dialog::AddString(unsigned id, std::string_view text) {
    Control* c = GetDlgItem(id);
    if (!c)
        return -1;
    c->items.emplace_back(text);
    Changed(id);
    return static_cast<int>(c->items.size()) - 1;
}

int Dialog::GetCount(unsigned id) const {
    const Control* c = GetDlgItem(id);
    return c ? static_cast<int>(c->items.size()) : 0;
}

void Dialog::SetCurSel(unsigned id, int index) {
    if (Control* c = GetDlgItem(id)) {
        // An index outside the list clears the selection, as the list controls do.
        c->selection = (index >= 0 && index < static_cast<int>(c->items.size())) ? index : -1;
        Changed(id);
    }
}

int Dialog::GetCurSel(unsigned id) const {
    const Control* c = GetDlgItem(id);
    return c ? c->selection : -1;
}

std::string Dialog::GetItemString(unsigned id, int index) const {
    const Control* c = GetDlgItem(id);
    if (!c || index < 0 || index >= static_cast<int>(c->items.size()))
        return {};
    return c->items[static_cast<size_t>(index)];
}

// Stored as given, so the range may be inverted (minimum greater than maximum). SetPos and
// InputSpin order the two bounds themselves.
void Dialog::SetRange(unsigned id, int minimum, int maximum) {
    if (Control* c = GetDlgItem(id)) {
        c->spinMin = minimum;
        c->spinMax = maximum;
        Changed(id);
    }
}

void Dialog::SetPos(unsigned id, int pos) {
    if (Control* c = GetDlgItem(id)) {
        int lo = std::min(c->spinMin, c->spinMax);
        int hi = std::max(c->spinMin, c->spinMax);
        // For range 100..0 and pos 150, lo = 0 and hi = 100, so the position becomes 100.
        c->spinPos = std::clamp(pos, lo, hi);
        Changed(id);
        // With UDS_SETBUDDYINT this writes the position into the buddy through SetDlgItemText, so
        // an edit buddy sends EN_UPDATE/EN_CHANGE.
        ApplyBuddy(*c);
    }
}

int Dialog::GetPos(unsigned id) const {
    const Control* c = GetDlgItem(id);
    return c ? c->spinPos : 0;
}

void Dialog::SetBuddy(unsigned id, unsigned buddyId) {
    if (Control* c = GetDlgItem(id))
        c->buddy = buddyId;
}

void Dialog::ApplyBuddy(const Control& spin) {
    if (spin.setBuddyInt && spin.buddy != 0)
        SetDlgItemInt(spin.buddy, spin.spinPos);
}

void Dialog::SetScrollInfo(unsigned id, const ScrollInfo& info) {
    Control* c = GetDlgItem(id);
    if (!c)
        return;
    c->scroll = info;
    // The last reachable position is max - page + 1: the page covers the rest.
    long long upper = static_cast<long long>(info.max) - (info.page ? info.page - 1 : 0);
    // A page larger than the range, or max below min, would put upper under min; raising it keeps
    // the clamp bounds ordered.
    if (upper < info.min)
        upper = info.min;
    c->scroll.pos = static_cast<int>(std::clamp<long long>(info.pos, info.min, upper));
    Changed(id);
}

ScrollInfo Dialog::GetScrollInfo(unsigned id) const {
    const Control* c = GetDlgItem(id);
    return c ? c->scroll : ScrollInfo{};
}

// Goes through SetScrollInfo so the stored range and page clamp the new position.
void Dialog::SetScrollPos(unsigned id, int pos) {
    if (const Control* c = GetDlgItem(id)) {
        ScrollInfo info = c->scroll;
        info.pos = pos;
        SetScrollInfo(id, info);
    }
}

void Dialog::SetFocus(unsigned id) {
    MoveFocus(id, true);
}

// Moves the focus without telling the control being left. A handler that returns the focus after a
// refused value is therefore not triggered again from this call. The whole text is then selected.
void Dialog::ReturnFocus(unsigned id) {
    MoveFocus(id, false);
    SelectWholeText(id);
}

// Id 0 clears the focus. An unknown or unusable target leaves the focus unchanged. focus_ is
// updated before EN_KILLFOCUS and EN_SETFOCUS are sent, so handlers already see the new focus.
// Only edits receive these notifications.
void Dialog::MoveFocus(unsigned id, bool tellLoss) {
    const Control* c = GetDlgItem(id);
    if (id != 0 && (!c || !IsUsable(*c)))
        return;
    unsigned old = focus_;
    if (old == id)
        return;
    focus_ = id;
    // Id 0 reports a window-level change: the focus belongs to the window, not to one control.
    Changed(0);
    const Control* oldControl = FindItem(old);
    if (tellLoss && oldControl && oldControl->kind == ControlKind::Edit)
        Notify(old, EN_KILLFOCUS);
    if (c && c->kind == ControlKind::Edit)
        Notify(id, EN_SETFOCUS);
}

// --- window -----------------------------------------------------------------------

void Dialog::SetWindowText(std::string_view text) {
    title_ = std::string(text);
    Changed(0);
}

// Client coordinates start at 0,0, so only the size is needed.
Rect Dialog::GetClientRect() const {
    return {0, 0, clientSize_.cx, clientSize_.cy};
}

// For a window at (100,50) with border 4 and caption 20, the client origin is (104,74).
Point Dialog::ClientOrigin() const {
    return {windowRect_.left + frameX_, windowRect_.top + frameX_ + captionY_};
}

Rect Dialog::ScreenToClient(const Rect& rect) const {
    Point o = ClientOrigin();
    return rect.Offset(-o.x, -o.y);
}

Rect Dialog::ClientToScreen(const Rect& rect) const {
    Point o = ClientOrigin();
    return rect.Offset(o.x, o.y);
}

Rect Dialog::GetItemWindowRect(unsigned id) const {
    const Control* c = GetDlgItem(id);
    return c ? ClientToScreen(c->rect) : Rect{};
}

// Item client rectangles start at 0,0 and keep only the control's size.
Rect Dialog::GetItemClientRect(unsigned id) const {
    const Control* c = GetDlgItem(id);
    return c ? Rect{0, 0, c->rect.Width(), c->rect.Height()} : Rect{};
}

// The client size follows from the current frame metrics, so a rectangle smaller than the frame
// gives a client size of 0 rather than a negative one.
void Dialog::MoveWindow(const Rect& screenRect) {
    windowRect_ = screenRect;
    clientSize_ = ClientSizeOf(screenRect);
    PublishRect();
    Changed(0);
}

// Without a handler this is whatever a default MinMaxInfo holds.
Size Dialog::MinTrackSize() const {
    MinMaxInfo info;
    if (minMax_)
        minMax_(info);
    return info.minTrackSize;
}

// Reverses PlaceWindow: a 308x228 window with border 4, caption 20 and bottom 4 has a 300x200
// client area. Each side is clamped at 0.
Size Dialog::ClientSizeOf(const Rect& windowRect) const {
    return {std::max(0, windowRect.Width() - 2 * frameX_),
            std::max(0, windowRect.Height() - frameX_ - captionY_ - frameBottom_)};
}

// The registration receives the whole window rectangle, frame included, and only while one exists.
void Dialog::PublishRect() {
    if (registration_) {
        registration_->SetRect(
            {windowRect_.left, windowRect_.top, windowRect_.right, windowRect_.bottom});
    }
}

void Dialog::ShowWindow(bool show) {
    showPending_ = false;
    // Placed again at its first show, with the size its initialisation gave it, unless
    // the initialisation moved it.
    if (show && created_ && !shown_) {
        shown_ = true;
        // Only the top-left is compared. A size change made by OnInitDialog still gets the window
        // centred again, but a move keeps it where it was put.
        if (windowRect_.left == placedAt_.left && windowRect_.top == placedAt_.top) {
            PlaceWindow();
            PublishRect();
        }
    }
    visible_ = show;
    Changed(0);
}

void Dialog::SetMinimizeBox(bool on) {
    minimizeBox_ = on;
    Changed(0);
}

void Dialog::SetIcon(unsigned iconId) {
    icon_ = iconId;
    Changed(0);
}

// Flashes are counted even before Create, although the backend is told only for a created window.
void Dialog::FlashWindow(unsigned count) {
    flashCount_ += count;
    if (created_)
        GetBackend().Flash(*this, count);
}

void Dialog::BringWindowToTop() {
    minimized_ = false;
    if (created_)
        GetBackend().BringToFront(*this);
}

bool Dialog::IsForeground() const {
    return created_ && GetBackend().IsForeground(*this);
}

void Dialog::AppendSystemMenuItem(unsigned id, std::string_view text) {
    systemMenu_.emplace_back(id, std::string(text));
    Changed(0);
}

void Dialog::EnableSystemMenuClose(bool enable) {
    closeEnabled_ = enable;
    Changed(0);
}

// props_ keeps every property so RegisterWindow can copy those set before registration into the
// new registration.
void Dialog::SetProp(const std::string& name, intptr_t value) {
    props_[name] = value;
    if (registration_)
        registration_->SetProp(name, value);
}

intptr_t Dialog::GetProp(const std::string& name) const {
    auto it = props_.find(name);
    return it == props_.end() ? 0 : it->second;
}

void Dialog::RemoveProp(const std::string& name) {
    props_.erase(name);
    if (registration_)
        registration_->RemoveProp(name);
}

// The new registration is filled before the old one is dropped, so a failed Create leaves the old
// registration working. The callback empties the registration's queue on each wake and posts every
// message to the event loop instead of dispatching it at once. WM_CLOSE additionally asks the loop
// to close.
bool Dialog::RegisterWindow(const std::string& className) {
    auto registration = os::WindowRegistration::Create(className);
    if (!registration)
        return false;
    for (const auto& [name, value] : props_)
        registration->SetProp(name, value);
    Unregister();
    os::WindowRegistration* raw = registration.get();
    EventLoop::Get().AddInputSource(
        raw->Fd(),
        [this, raw] {
            os::WindowMessage m;
            while (raw->Receive(m)) {
                // Another program asking the window to close (a normal start closing the
                // display-only window) does not wait for the user to answer a box.
                if (m.message == os::WM_CLOSE)
                    EventLoop::Get().RequestClose();
                EventLoop::Get().Post(this, m.message, m.wParam, m.lParam);
            }
        },
        true);
    // This is assigned after Unregister has removed the old source, so the two registrations never
    // both feed the loop.
    registration_ = std::move(registration);
    PublishRect();
    return true;
}

// --- timers and messages ------------------------------------------------------------

void Dialog::SetTimer(unsigned id, uint32_t milliseconds) {
    EventLoop::Get().SetTimer(this, id, milliseconds);
}

bool Dialog::KillTimer(unsigned id) {
    return EventLoop::Get().KillTimer(this, id);
}

// Queued: PostMessage goes through the event loop, while SendMessage dispatches at once and
// returns the handler's result.
void Dialog::PostMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    EventLoop::Get().Post(this, message, wParam, lParam);
}

intptr_t Dialog::SendMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    return Dispatch({message, wParam, lParam});
}

// --- painting -------------------------------------------------------------------------

void Dialog::Invalidate() {
    // invalid_ merges any number of calls into one WM_PAINT until Dispatch handles it.
    if (invalid_)
        return;
    invalid_ = true;
    PostMessage(os::WM_PAINT);
}

// operator[] creates an empty list for a new surface. The list is cleared before painting, so it
// holds only this paint's output.
void Dialog::Draw(unsigned surfaceId, const std::function<void(Painter&)>& paint) {
    DisplayList& list = surfaces_[surfaceId];
    list.clear();
    Painter painter(list);
    paint(painter);
    if (created_)
        GetBackend().Repaint(*this);
}

// A shared empty list stands in for surfaces never drawn. The reference stays valid only until the
// next Draw on that surface.
const DisplayList& Dialog::Surface(unsigned surfaceId) const {
    static const DisplayList kEmpty;
    auto it = surfaces_.find(surfaceId);
    return it == surfaces_.end() ? kEmpty : it->second;
}

// --- handlers -----------------------------------------------------------------------------

void Dialog::OnCommand(unsigned id, unsigned notification, CommandHandler handler) {
    commands_[{id, notification}] = std::move(handler);
}
void Dialog::OnDeltaPos(unsigned spinId, DeltaPosHandler handler) {
    deltaPos_[spinId] = std::move(handler);
}
void Dialog::OnHScroll(ScrollHandler handler) {
    hscroll_ = std::move(handler);
}
void Dialog::OnTimer(std::function<void(unsigned)> handler) {
    timer_ = std::move(handler);
}
void Dialog::OnPaint(std::function<void()> handler) {
    paint_ = std::move(handler);
}
void Dialog::OnSize(std::function<void(unsigned, int, int)> handler) {
    size_ = std::move(handler);
}
void Dialog::OnGetMinMaxInfo(std::function<void(MinMaxInfo&)> handler) {
    minMax_ = std::move(handler);
}
void Dialog::OnSysCommand(std::function<bool(unsigned)> handler) {
    sysCommand_ = std::move(handler);
}
void Dialog::OnClose(std::function<void()> handler) {
    close_ = std::move(handler);
}
void Dialog::OnDestroy(std::function<void()> handler) {
    destroy_ = std::move(handler);
}
void Dialog::OnMessage(unsigned message, MessageHandler handler) {
    messages_[message] = std::move(handler);
}

// A registered handler takes precedence even for clicks on IDOK or IDCANCEL, so OnOK or OnCancel
// then do not run.
void Dialog::Notify(unsigned id, unsigned notification) {
    auto it = commands_.find({id, notification});
    if (it != commands_.end()) {
        // Copied: the handler may replace itself.
        CommandHandler handler = it->second;
        handler();
        return;
    }
    if (notification == BN_CLICKED && id == static_cast<unsigned>(IDOK)) {
        OnOK();
    } else if (notification == BN_CLICKED && id == static_cast<unsigned>(IDCANCEL)) {
        OnCancel();
    }
}

// A custom handler for a message overrides the built-in handling, WM_CLOSE and WM_PAINT included,
// and its result is returned. Every built-in case returns 0.
intptr_t Dialog::Dispatch(const os::WindowMessage& m) {
    auto custom = messages_.find(m.message);
    if (custom != messages_.end()) {
        MessageHandler handler = custom->second;
        return handler(m.wParam, m.lParam);
    }
    switch (m.message) {
        case os::WM_COMMAND:
            Notify(LowWord(m.wParam), HighWord(m.wParam));
            return 0;
        case os::WM_TIMER:
            if (timer_)
                timer_(static_cast<unsigned>(m.wParam));
            return 0;
        case os::WM_PAINT:
            // What the handler draws reaches the backend through Draw; a window that drew
            // nothing new is not painted again.
            invalid_ = false;
            if (paint_)
                paint_();
            return 0;
        case os::WM_SYSCOMMAND:
            InputSysCommand(static_cast<unsigned>(m.wParam));
            return 0;
        case os::WM_CLOSE:
            // A close handler replaces the default cancel completely; it must end the dialog
            // itself if it wants that.
            if (close_) {
                close_();
            } else {
                OnCancel();
            }
            return 0;
        case os::WM_HSCROLL:
            if (hscroll_) {
                // The position comes back through int16_t, so a packed 0xFFFF is -1 again. lParam
                // carries the scroll bar's id.
                hscroll_(LowWord(m.wParam), static_cast<int16_t>(HighWord(m.wParam)),
                         static_cast<unsigned>(m.lParam));
            }
            return 0;
        case os::kMessageBringToFront:
            BringWindowToTop();
            return 0;
        default:
            return 0;
    }
}

// --- input ------------------------------------------------------------------------------

void Dialog::InputText(unsigned id, std::string_view text) {
    // Replaces the whole text under the same checks as typing: usable, writable edit, digits only,
    // limit.
    ReplaceTyped(id, 0, std::string::npos, text);
}

// Types over the focused edit's selection; its ends may be stored in either order.
void Dialog::InputTyping(std::string_view chars) {
    if (const Control* c = FindItem(focus_); c && c->IsEdit()) {
        ReplaceTyped(focus_, std::min(c->selStart, c->selEnd), std::max(c->selStart, c->selEnd),
                     chars);
    }
}

// The control is looked up again after InputFocus, because kill-focus handlers of the control left
// may change or rebuild the controls. from and to are then clamped to the current text.
void Dialog::ReplaceTyped(unsigned id, size_t from, size_t to, std::string_view typed) {
    const Control* c = GetDlgItem(id);
    if (!c || !IsUsable(*c) || c->readOnly || !c->IsEdit())
        return;
    if (c->digitsOnly &&
        std::any_of(typed.begin(), typed.end(), [](char ch) { return ch < '0' || ch > '9'; })) {
        return;  // a digits-only edit refuses other characters
    }
    InputFocus(id);
    Control* again = GetDlgItem(id);
    if (!again)
        return;
    const std::string& text = again->text;
    from = std::min(from, text.size());
    to = std::clamp(to, from, text.size());
    std::string added(typed);
    // Limit example: text "12345", limit 6, selection 1..3 replaced by "abcd". kept = 3, room = 3,
    // so added is "abc", the text becomes "1abc45" and the caret lands at 4. If kept already
    // exceeds the limit, room is 0.
    const size_t kept = text.size() - (to - from);
    if (again->limit)
        added.resize(std::min(added.size(), again->limit - std::min(again->limit, kept)));
    std::string replaced = text.substr(0, from) + added + text.substr(to);
    again->selStart = again->selEnd = from + added.size();
    SetTextAndNotify(*again, std::move(replaced));
}

void Dialog::InputClick(unsigned id) {
    Control* c = GetDlgItem(id);
    if (!c || !IsUsable(*c))
        return;
    if (CanHoldFocus(*c))
        InputFocus(id);
    // The focus loss of the control left may have disabled this one (a test stopped by a
    // value refused there): a disabled control takes no click.
    c = GetDlgItem(id);
    if (!c || !IsUsable(*c))
        return;
    // Any state other than checked, an indeterminate one included, becomes checked.
    if (c->kind == ControlKind::CheckBox && c->autoCheck) {
        c->check = c->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        Changed(id);
    } else if (c->kind == ControlKind::RadioButton && c->autoCheck) {
        // The pointer difference gives the index, because c points into controls_.
        const size_t self = static_cast<size_t>(c - controls_.data());
        const IndexRange group = RadioGroupAt(self);
        for (size_t i = group.first; i < group.last; ++i) {
            controls_[i].check = i == self ? BST_CHECKED : BST_UNCHECKED;
            Changed(controls_[i].id);
        }
    }
    // BN_CLICKED goes out for every clickable kind, whether or not a check state changed.
    Notify(id, BN_CLICKED);
}

void Dialog::InputSelect(unsigned id, int index) {
    Control* c = GetDlgItem(id);
    if (!c || !IsUsable(*c))
        return;
    // Index -1 is allowed and clears the selection; anything else outside the list is ignored.
    if (index < -1 || index >= static_cast<int>(c->items.size()))
        return;
    InputFocus(id);
    // The focus loss of the control left may have put the focus back there (a value refused
    // by data exchange): a list that could not take the focus takes no selection.
    if ((c = GetDlgItem(id)) == nullptr || focus_ != id)
        return;
    c->selection = index;
    Changed(id);
    // The same CBN_SELCHANGE code is sent for list boxes and combo boxes alike.
    Notify(id, CBN_SELCHANGE);
}

void Dialog::InputSpin(unsigned id, bool up) {
    Control* c = GetDlgItem(id);
    if (!c || c->kind != ControlKind::Spin || !IsUsable(*c))
        return;
    // A spin that writes its buddy's number first takes the number the buddy shows, as the
    // desktop's up-down control does: the arrow moves on from what was typed or exchanged
    // into the edit. Text that is no whole number in range leaves the position as it was.
    if (c->setBuddyInt && c->buddy != 0) {
        if (const Control* buddy = FindItem(c->buddy)) {
            const std::string& text = buddy->text;
            int value = 0;
            // Buddy text "42" with range 0..100 sets the position to 42. "", "4x", "-" or "200"
            // leave it unchanged.
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (!text.empty() && error == std::errc() && end == text.data() + text.size() &&
                value >= std::min(c->spinMin, c->spinMax) &&
                value <= std::max(c->spinMin, c->spinMax)) {
                c->spinPos = value;
            }
        }
    }
    // On an inverted range (the platform default 100 .. 0) the up arrow counts down.
    int delta = up ? 1 : -1;
    // For range 100..0 the up arrow gives delta -1, which moves the position towards 100.
    if (c->spinMin > c->spinMax)
        delta = -delta;
    NMUPDOWN nm{id, c->spinPos, delta};
    auto it = deltaPos_.find(id);
    intptr_t refused = 0;
    if (it != deltaPos_.end()) {
        DeltaPosHandler handler = it->second;
        // Any nonzero result from the handler stops the move. The handler is copied first so it
        // may replace itself.
        refused = handler(nm);
    }
    if (refused)
        return;
    // The control is looked up again because the handler may have changed the controls.
    if ((c = GetDlgItem(id)) == nullptr)
        return;
    int lo = std::min(c->spinMin, c->spinMax);
    int hi = std::max(c->spinMin, c->spinMax);
    // At pos 100 in range 0..100 an up step stays at 100.
    c->spinPos = std::clamp(c->spinPos + nm.iDelta, lo, hi);
    Changed(id);
    ApplyBuddy(*c);
}

void Dialog::InputScroll(unsigned id, unsigned code, int pos) {
    const Control* c = GetDlgItem(id);
    if (!c || c->kind != ControlKind::ScrollBar || !IsUsable(*c))
        return;
    // Sent synchronously. The position is truncated to 16 bits, so -1 travels as 0xFFFF and
    // Dispatch reads it back as -1.
    Dispatch(
        {os::WM_HSCROLL, MakeWParam(code, static_cast<unsigned>(pos)), static_cast<intptr_t>(id)});
}

// A non-focusable kind is ignored. An unknown id falls through to SetFocus, which ignores it
// unless the id is 0, which clears the focus. Text is selected only when the focus actually
// arrived.
void Dialog::InputFocus(unsigned id, bool byKeyboard) {
    const Control* c = GetDlgItem(id);
    if (c && !CanHoldFocus(*c))
        return;
    SetFocus(id);
    if (byKeyboard && focus_ == id)
        SelectWholeText(id);
}

void Dialog::InputMnemonic(char letter) {
    // Only ASCII a-z are upper-cased; the letter 0 is ignored.
    const char wanted =
        letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
    if (wanted == 0)
        return;
    const size_t count = controls_.size();
    const size_t focused = FocusIndex();
    // The search starts after the focused control, wraps round, and visits each control once.
    for (size_t step = 1; step <= count; ++step) {
        const size_t i = (focused + step) % (count + 1);
        if (i == count)
            continue;
        const Control& c = controls_[i];
        if (!IsUsable(c) || MnemonicOf(c.text) != wanted)
            continue;
        switch (c.kind) {
            case ControlKind::Static:
            case ControlKind::GroupBox:
                // A label's mnemonic moves the focus to the next tab stop after the label.
                if (const size_t next = NextTabStop(i); next < count)
                    InputFocus(controls_[next].id, true);
                return;
            case ControlKind::PushButton:
            case ControlKind::DefPushButton:
            case ControlKind::CheckBox:
            case ControlKind::RadioButton:
                InputClick(c.id);
                return;
            // Other kinds with a matching mnemonic are passed over and the search goes on.
            default:
                break;
        }
    }
}

void Dialog::InputSysCommand(unsigned id) {
    // A handler returning true consumes the command; otherwise the built-in handling follows.
    if (sysCommand_) {
        auto handler = sysCommand_;
        if (handler(id))
            return;
    }
    // The low four bits are masked off before matching.
    switch (id & 0xFFF0) {
        case os::SC_CLOSE:
            if (closeEnabled_)
                Dispatch({os::WM_CLOSE, 0, 0});
            break;
        case os::SC_MINIMIZE:
            if (minimizeBox_)
                InputMinimize(true);
            break;
        case os::SC_RESTORE:
            InputMinimize(false);
            break;
        default:
            break;
    }
}

void Dialog::InputMove(const Rect& windowRect, Point clientOrigin, bool byUser) {
    // Only a user move of the top-left sets movedByUser_; a programmatic or size-only change does
    // not.
    if (byUser && (windowRect.left != windowRect_.left || windowRect.top != windowRect_.top))
        movedByUser_ = true;
    // The window system's frame may be thicker at the bottom (a resize handle): the window
    // rectangle is the one it drew.
    TakeFrame(windowRect, {clientOrigin.x, clientOrigin.y, clientOrigin.x + clientSize_.cx,
                           clientOrigin.y + clientSize_.cy});
    windowRect_ = windowRect;
    PublishRect();
}

// Example: window (100,50)-(410,282) with client origin (104,74) and size 300x200 gives frameX_ 4,
// captionY_ 74-50-4 = 20 and frameBottom_ 282-274 = 8.
void Dialog::TakeFrame(const Rect& windowRect, const Rect& clientRect) {
    frameX_ = std::max(0, clientRect.left - windowRect.left);
    captionY_ = std::max(0, clientRect.top - windowRect.top - frameX_);
    frameBottom_ = std::max(0, windowRect.bottom - clientRect.bottom);
}

// Builds the client rectangle from the current frame metrics, then applies it through the full
// overload.
void Dialog::InputResize(int windowWidth, int windowHeight) {
    const Rect window{windowRect_.left, windowRect_.top, windowRect_.left + windowWidth,
                      windowRect_.top + windowHeight};
    const Point origin = ClientOrigin();
    const Size client = ClientSizeOf(window);
    InputResize(window, {origin.x, origin.y, origin.x + client.cx, origin.y + client.cy});
}

void Dialog::InputResize(const Rect& windowRect, const Rect& clientRect) {
    // A window without WS_THICKFRAME ignores resizes.
    if (!resizable_)
        return;
    // The frame is the window system's: a maximised window may have lost its borders and
    // its resize handle.
    TakeFrame(windowRect, clientRect);
    windowRect_ = windowRect;
    clientSize_ = {clientRect.Width(), clientRect.Height()};
    const Size min = MinTrackSize();
    // Below the minimum track size the window is enlarged through MoveWindow, which also publishes
    // and reports it. size_ then receives the enlarged client size.
    if (windowRect.Width() < min.cx || windowRect.Height() < min.cy) {
        MoveWindow({windowRect.left, windowRect.top,
                    windowRect.left + std::max(windowRect.Width(), min.cx),
                    windowRect.top + std::max(windowRect.Height(), min.cy)});
    } else {
        PublishRect();
        Changed(0);
    }
    if (size_)
        size_(SIZE_RESTORED, clientSize_.cx, clientSize_.cy);
}

// A minimised window reports a client size of 0,0; restoring it reports the stored client size.
void Dialog::InputMinimize(bool minimized) {
    minimized_ = minimized;
    Changed(0);
    if (size_) {
        if (minimized) {
            size_(SIZE_MINIMIZED, 0, 0);
        } else {
            size_(SIZE_RESTORED, clientSize_.cx, clientSize_.cy);
        }
    }
}

void Dialog::InputKey(unsigned virtualKey) {
    if (virtualKey == VK_ESCAPE) {
        // Escape is IDCANCEL whether or not the dialog has such a button; its cancel
        // handling decides. A dialog that disabled its Close (a running test) cannot be left
        // by Escape, as it cannot by the system menu's Close.
        const Control* close = FindItem(static_cast<unsigned>(IDCANCEL));
        // A disabled IDCANCEL control or a disabled Close both block Escape. With no IDCANCEL
        // control at all, only closeEnabled_ decides.
        if ((close && !close->enabled) || !closeEnabled_)
            return;
        Notify(static_cast<unsigned>(IDCANCEL), BN_CLICKED);
    } else if (virtualKey == VK_TAB) {
        // With no focus, FocusIndex gives the place before the first control, so Tab goes to the
        // first tab stop.
        if (const size_t next = NextTabStop(FocusIndex()); next < controls_.size())
            InputFocus(controls_[next].id, true);
    } else if (virtualKey == VK_RETURN) {
        // A focused push button takes Return, as it takes the default border when it gets
        // the focus; elsewhere Return goes to the default button, or to IDOK without one.
        unsigned target = static_cast<unsigned>(IDOK);
        const Control* focused = FindItem(focus_);
        if (focused && (focused->kind == ControlKind::PushButton ||
                        focused->kind == ControlKind::DefPushButton)) {
            target = focused->id;
        } else {
            // If several default buttons exist, the last one in control order wins.
            for (const Control& c : controls_) {
                if (c.kind == ControlKind::DefPushButton)
                    target = c.id;
            }
        }
        const Control* c = FindItem(target);
        // A target with no control is still notified, so Notify's IDOK fallback runs OnOK. An
        // existing but unusable target takes nothing.
        if (!c || IsUsable(*c))
            Notify(target, BN_CLICKED);
    } else if (virtualKey >= VK_LEFT && virtualKey <= VK_DOWN) {
        const Control* focused = FindItem(focus_);
        if (!focused)
            return;
        const size_t self = static_cast<size_t>(focused - controls_.data());
        // A focused control that is not a radio button gives an empty group, so the loop does not
        // run.
        const IndexRange group = RadioGroupAt(self);
        const size_t size = group.last - group.first;
        const bool forward = virtualKey == VK_RIGHT || virtualKey == VK_DOWN;
        for (size_t step = 1; step < size; ++step) {
            // Group {1,4} has size 3. From 3, a forward step gives offset 3 % 3 = 0, which wraps
            // to 1; a backward step gives 4 % 3 = 1, which is index 2.
            const size_t offset = self - group.first + (forward ? step : size - step);
            const Control& next = controls_[group.first + offset % size];
            if (!IsUsable(next))
                continue;
            // A checked button only takes the focus. An unchecked one is clicked, which focuses it
            // and, if it is automatic, checks it.
            if (next.check == BST_CHECKED) {
                InputFocus(next.id);
            } else {
                InputClick(next.id);
            }
            return;
        }
    }
}

}  // namespace ui
