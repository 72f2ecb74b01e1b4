// The dialog base: a dialog resource turned into a control model, with handlers registered
// by control id and notification, timers by id, paint, size, system menu commands, posted
// and custom messages, destroy, OK and Cancel. Modal run returns the end code.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/messages.h"
#include "platform/ui/backend.h"
#include "platform/ui/control.h"
#include "platform/ui/painter.h"
#include "platform/ui/resource_script.h"

namespace os {
class WindowRegistration;
}

namespace ui {

class DataExchange;

// The About item that dialogs add to their system menu.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;

// The spin notification: the position and the step the control proposes.
struct NMUPDOWN {
    unsigned idFrom = 0;
    int iPos = 0;
    int iDelta = 0;
};

struct MinMaxInfo {
    Size minTrackSize;  // window size, pixels
};

// The keys a dialog takes itself, numbered as the system numbers its virtual keys.
inline constexpr unsigned VK_TAB = 0x09;
inline constexpr unsigned VK_RETURN = 0x0D;
inline constexpr unsigned VK_ESCAPE = 0x1B;
inline constexpr unsigned VK_LEFT = 0x25;
inline constexpr unsigned VK_UP = 0x26;
inline constexpr unsigned VK_RIGHT = 0x27;
inline constexpr unsigned VK_DOWN = 0x28;

// Size types of the size handler.
inline constexpr unsigned SIZE_RESTORED = 0;
inline constexpr unsigned SIZE_MINIMIZED = 1;

class Dialog {
public:
    // Builds the model from dialog resource `templateId` of the active resources. A missing
    // resource leaves the dialog without controls, and DoModal returns -1.
    explicit Dialog(unsigned templateId, Dialog* parent = nullptr);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    unsigned TemplateId() const { return templateId_; }
    bool HasTemplate() const { return hasTemplate_; }
    Dialog* Parent() const { return parent_; }
    // The window this one belongs to: the parent, else the newest other window open when
    // this one was created (a dialog opened from a handler belongs to the window in front).
    Dialog* Owner() const { return owner_; }

    // --- life ---------------------------------------------------------------
    // Runs modally; returns the code given to EndDialog, -1 when the resource is missing.
    intptr_t DoModal();
    // Creates the window without a modal loop (the caller drives it); true when created.
    // The window opens centred on its owner (or the screen) and stays hidden while it
    // initialises: it shows once initialisation is over, or earlier when the initialisation
    // shows it.
    bool Create();
    void DestroyWindow();
    void EndDialog(intptr_t code);
    bool IsCreated() const { return created_; }
    bool IsEnded() const { return ended_; }
    // Created by DoModal: the window is modal from its first show.
    bool IsModal() const { return modal_; }
    intptr_t EndCode() const { return endCode_; }

    // Moves values between members and controls; false when a check failed (the message
    // was shown and the focus is on the field).
    bool UpdateData(bool saveAndValidate = true);

    // --- controls -------------------------------------------------------------
    Control* GetDlgItem(unsigned id);
    const Control* GetDlgItem(unsigned id) const;
    const std::vector<Control>& Controls() const { return controls_; }

    void SetDlgItemText(unsigned id, std::string_view text);
    std::string GetDlgItemText(unsigned id) const;
    void SetDlgItemInt(unsigned id, long long value);
    void ShowItem(unsigned id, bool show);
    void EnableItem(unsigned id, bool enable);
    bool IsItemVisible(unsigned id) const;
    bool IsItemEnabled(unsigned id) const;
    void CheckDlgButton(unsigned id, int check);
    int IsDlgButtonChecked(unsigned id) const;
    // Checks `id` and unchecks the others of first..last.
    void CheckRadioButton(unsigned first, unsigned last, unsigned id);
    // The radio group of the control at `index` of Controls(): the radio buttons next to it
    // up to the one that starts a group (WS_GROUP) or a control of another kind, as indices
    // first .. last (past the end); first == last for a control that is no radio button.
    struct IndexRange {
        size_t first = 0;
        size_t last = 0;
    };
    IndexRange RadioGroupAt(size_t index) const;
    // Where Tab and a dialog's first focus come into a radio group: its checked button while
    // that is shown and enabled, else its first shown, enabled button; `group.last` when
    // none of its buttons can take the focus.
    size_t RadioGroupStop(IndexRange group) const;
    // Where Tab goes on from the control at `index` of Controls() (Controls().size(): from
    // before the first): the next shown, enabled control that Tab stops at, a radio group at
    // its stop, round from the last control to the first; Controls().size() for none.
    size_t NextTabStop(size_t index) const;
    // Moves a control; `rect` in client pixels.
    void MoveItem(unsigned id, const Rect& rect);
    void SetItemTextColor(unsigned id, Color color);
    void SetCtlColorHandler(unsigned id, std::function<Color()> handler);
    // The icon an icon control shows: an icon file name of the resources, or an icon id.
    void SetControlIcon(int id, std::string_view iconName);
    void SetReadOnly(unsigned id, bool readOnly);
    void LimitText(unsigned id, size_t limit);
    // Selects bytes `start` .. `end` of an edit's text (a position past the text is its end)
    // and scrolls the caret, at `end`, into view: EM_SETSEL then EM_SCROLLCARET. A new text
    // puts the caret at its start, typing after what was typed.
    void SetSel(unsigned id, size_t start, size_t end);

    // Lists (drop-down lists and list boxes).
    void ResetContent(unsigned id);
    int AddString(unsigned id, std::string_view text);
    int GetCount(unsigned id) const;
    void SetCurSel(unsigned id, int index);
    int GetCurSel(unsigned id) const;
    std::string GetItemString(unsigned id, int index) const;

    // Spin controls.
    void SetRange(unsigned id, int minimum, int maximum);
    void SetPos(unsigned id, int pos);
    int GetPos(unsigned id) const;
    void SetBuddy(unsigned id, unsigned buddyId);

    // Scroll bars: the position is kept within min .. max - page + 1.
    void SetScrollInfo(unsigned id, const ScrollInfo& info);
    ScrollInfo GetScrollInfo(unsigned id) const;
    void SetScrollPos(unsigned id, int pos);

    // Focus: 0 when no control has the focus.
    void SetFocus(unsigned id);
    unsigned GetFocus() const { return focus_; }
    // The focus back on a field the user is to correct, an edit's text selected whole. The
    // control it leaves is not told of its focus loss: it took the focus only on the way out
    // of that field, and its own check would refuse the field again, or put the focus back
    // in turn.
    void ReturnFocus(unsigned id);

    // --- window ---------------------------------------------------------------
    void SetWindowText(std::string_view text);
    std::string GetWindowText() const { return title_; }
    Rect GetWindowRect() const { return windowRect_; }  // screen
    Rect GetClientRect() const;                         // client: 0, 0, width, height
    Rect GetItemWindowRect(unsigned id) const;          // screen
    Rect GetItemClientRect(unsigned id) const;          // the control's own client: 0, 0, w, h
    Point ClientOrigin() const;                         // screen position of client 0, 0
    Rect ScreenToClient(const Rect& rect) const;
    Rect ClientToScreen(const Rect& rect) const;
    void MoveWindow(const Rect& screenRect);
    void ShowWindow(bool show);
    bool IsWindowVisible() const { return visible_; }
    bool IsIconic() const { return minimized_; }
    // True once the user has moved the window somewhere else than the program put it.
    bool MovedByUser() const { return movedByUser_; }
    void SetMinimizeBox(bool on);
    bool HasMinimizeBox() const { return minimizeBox_; }
    bool IsResizable() const { return resizable_; }
    // The smallest window size the dialog's minimum-size handler allows; 0 by 0 without one.
    Size MinTrackSize() const;
    void SetIcon(unsigned iconId);
    unsigned GetIcon() const { return icon_; }
    void FlashWindow(unsigned count);
    unsigned FlashCount() const { return flashCount_; }
    void BringWindowToTop();
    // True while this window is the one in front that takes the user's input.
    bool IsForeground() const;

    // System menu: added items (the About item), and a Close item that can be disabled.
    void AppendSystemMenuItem(unsigned id, std::string_view text);
    const std::vector<std::pair<unsigned, std::string>>& SystemMenuItems() const {
        return systemMenu_;
    }
    void EnableSystemMenuClose(bool enable);
    bool IsSystemMenuCloseEnabled() const { return closeEnabled_; }

    // Window properties; when the window is registered they are seen by other programs.
    void SetProp(const std::string& name, intptr_t value);
    intptr_t GetProp(const std::string& name) const;
    void RemoveProp(const std::string& name);
    // Makes the window findable by other programs under `className`.
    bool RegisterWindow(const std::string& className);

    // --- timers and messages --------------------------------------------------
    void SetTimer(unsigned id, uint32_t milliseconds);
    bool KillTimer(unsigned id);
    void PostMessage(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0);
    intptr_t SendMessage(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0);

    // --- painting -------------------------------------------------------------
    // Asks for a paint: the paint handler runs when the loop next dispatches.
    void Invalidate();
    bool IsInvalid() const { return invalid_; }
    // Draws on a surface: 0 the dialog's client area, else the control's (its own client
    // coordinates). The surface's display list is replaced.
    void Draw(unsigned surfaceId, const std::function<void(Painter&)>& paint);
    const DisplayList& Surface(unsigned surfaceId) const;
    const std::map<unsigned, DisplayList>& Surfaces() const { return surfaces_; }

    // --- handlers -------------------------------------------------------------
    using CommandHandler = std::function<void()>;
    // nonzero result refuses the change
    using DeltaPosHandler = std::function<intptr_t(NMUPDOWN&)>;
    using ScrollHandler = std::function<void(unsigned code, int pos, unsigned scrollBarId)>;
    using MessageHandler = std::function<intptr_t(uintptr_t wParam, intptr_t lParam)>;

    void OnCommand(unsigned id, unsigned notification, CommandHandler handler);
    void OnClicked(unsigned id, CommandHandler handler) {
        OnCommand(id, BN_CLICKED, std::move(handler));
    }
    void OnDeltaPos(unsigned spinId, DeltaPosHandler handler);
    void OnHScroll(ScrollHandler handler);
    void OnTimer(std::function<void(unsigned id)> handler);
    void OnPaint(std::function<void()> handler);
    void OnSize(std::function<void(unsigned type, int cx, int cy)> handler);
    void OnGetMinMaxInfo(std::function<void(MinMaxInfo&)> handler);
    // True when handled; SC_CLOSE unhandled closes (WM_CLOSE, then OnCancel).
    void OnSysCommand(std::function<bool(unsigned id)> handler);
    void OnClose(std::function<void()> handler);
    void OnDestroy(std::function<void()> handler);
    void OnMessage(unsigned message, MessageHandler handler);

    // --- input (the backend and the test driver feed the user's actions in here) ----------
    void InputText(unsigned id, std::string_view text);  // typing: respects limits
    // Keys typed into the focused edit: they replace its selection, within its limits, and
    // the caret follows them.
    void InputTyping(std::string_view chars);
    void InputClick(unsigned id);
    void InputSelect(unsigned id, int index);
    // A spin arrow: `up` proposes +1 on a normal range, -1 on an inverted one (min > max).
    void InputSpin(unsigned id, bool up);
    void InputScroll(unsigned id, unsigned code, int pos = 0);
    // The user put the focus on `id`. By the keyboard (Tab, a mnemonic) an edit takes it
    // with its whole text selected, as it does as a dialog's first focus, so that what the
    // user types replaces it; a click leaves the caret where the click put it.
    void InputFocus(unsigned id, bool byKeyboard = false);
    // Alt and the letter a control's text marks with '&': a label's moves the focus to the
    // next control Tab stops at, a button's clicks it. The search starts after the focused
    // control, as the desktop's does, so that a letter two controls share goes round them.
    void InputMnemonic(char letter);
    void InputSysCommand(unsigned id);
    // The window system moved the window: its frame's rectangle and its client area's
    // origin on the screen. `byUser` false when it only framed or placed the window itself
    // (or the backend brought the frame onto the screen). Nothing is redrawn.
    void InputMove(const Rect& windowRect, Point clientOrigin, bool byUser = true);
    // The user asked for this window size, the frame and its top-left corner kept.
    void InputResize(int windowWidth, int windowHeight);
    // The window system sized the window (an edge dragged, the window maximised or
    // restored): its frame's and its client area's rectangles on the screen, taken as they
    // come. Only a size below the dialog's smallest tracking size is asked back.
    void InputResize(const Rect& windowRect, const Rect& clientRect);
    void InputMinimize(bool minimized);
    // Return: OK; Escape: Cancel; Tab: the focus to the next control Tab stops at (NextTabStop),
    // by the keyboard. An arrow on a radio button goes on to the previous (left,
    // up) or next (right, down) shown, enabled button of its group, round from its end to
    // its start, and clicks it there unless it is checked: an auto radio button checks
    // itself, and the handlers learn of it as of a click.
    void InputKey(unsigned virtualKey);

    // Dispatches a message as if it came from the loop.
    intptr_t Dispatch(const os::WindowMessage& message);

protected:
    // Overridden by system dialogs, MFC-like.
    virtual bool OnInitDialog();
    virtual void DoDataExchange(DataExchange& dx);
    virtual void OnOK();
    virtual void OnCancel();

private:
    friend class DataExchange;
    void BuildFromTemplate(const DialogTemplate& t);
    // Window rectangle from the client size, the backend's frame, work area and the owner.
    void PlaceWindow();
    void Notify(unsigned id, unsigned notification);
    void Changed(unsigned id);
    void SetTextAndNotify(Control& c, std::string text);
    // The user replaced bytes `from` .. `to` of an edit's text by `typed`.
    void ReplaceTyped(unsigned id, size_t from, size_t to, std::string_view typed);
    // GetDlgItem without telling the backend of an id the template lacks.
    Control* FindItem(unsigned id);
    void ApplyBuddy(const Control& spin);
    void ShowDataExchangeError(unsigned id, const std::string& text);
    // An edit's whole text selected, so that what the user types next replaces it.
    void SelectWholeText(unsigned id);
    void MoveFocus(unsigned id, bool tellLoss);
    // The index of the focused control in controls_; controls_.size() for none.
    size_t FocusIndex() const;
    // Ends the registration and stops reading its socket.
    void Unregister();
    // Tells other programs where a registered window now is.
    void PublishRect();
    // The client size that a window rectangle leaves inside the frame.
    Size ClientSizeOf(const Rect& windowRect) const;
    // The frame as the window system drew it around the client area.
    void TakeFrame(const Rect& windowRect, const Rect& clientRect);

    unsigned templateId_;
    Dialog* parent_;
    bool hasTemplate_ = false;
    std::vector<Control> controls_;
    std::string title_;
    Rect windowRect_;
    Size clientSize_;
    int frameX_ = 0, captionY_ = 0, frameBottom_ = 0;  // non-client metrics
    bool hasFrame_ = false, hasCaption_ = false, centred_ = false;
    Point templatePosition_;
    Rect placedAt_;       // where Create placed the window
    bool shown_ = false;  // shown since Create
    Dialog* owner_ = nullptr;
    bool showPending_ = false;  // hidden while initialising, until shown
    bool created_ = false;
    bool destroyed_ = false;
    bool ended_ = false;
    bool modal_ = false;
    intptr_t endCode_ = 0;
    bool visible_ = true;
    bool minimized_ = false;
    bool movedByUser_ = false;
    bool minimizeBox_ = false;
    bool resizable_ = false;
    bool closeEnabled_ = true;
    unsigned icon_ = 0;
    unsigned flashCount_ = 0;
    unsigned focus_ = 0;
    bool invalid_ = false;
    std::vector<unsigned> inChange_;  // edits whose change handler runs
    std::vector<std::pair<unsigned, std::string>> systemMenu_;
    std::map<std::string, intptr_t> props_;
    std::unique_ptr<os::WindowRegistration> registration_;
    std::map<unsigned, DisplayList> surfaces_;

    std::map<std::pair<unsigned, unsigned>, CommandHandler> commands_;
    std::map<unsigned, DeltaPosHandler> deltaPos_;
    ScrollHandler hscroll_;
    std::function<void(unsigned)> timer_;
    std::function<void()> paint_;
    std::function<void(unsigned, int, int)> size_;
    std::function<void(MinMaxInfo&)> minMax_;
    std::function<bool(unsigned)> sysCommand_;
    std::function<void()> close_;
    std::function<void()> destroy_;
    std::map<unsigned, MessageHandler> messages_;
};

}  // namespace ui
