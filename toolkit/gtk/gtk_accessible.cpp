/*
 * Exposes the controls of a core Window to assistive technology as ATK children of the GTK
 * window's accessible. A GtkWindow subclass installs a custom accessible, which finds the bridge
 * through a pointer stored on the widget and asks it for child nodes. Nodes are built on the first
 * such request; a node holds a bridge pointer and an index, and looks its control up again when
 * queried. In the other direction the bridge observes the Window and turns its events into ATK
 * signals. Detach cuts both paths and leaves nodes that readers still hold defunct, so it must run
 * while window and widget are alive.
 */
#include "toolkit/gtk/gtk_accessible.h"

#include <gtk/gtk-a11y.h>

#include <string>

#include "sys/text.h"
#include "toolkit/base/weak_ptr.h"
#include "toolkit/core/control.h"
#include "toolkit/core/progress.h"
#include "toolkit/core/window.h"

namespace tk {

namespace {

// Key of the widget's object data that holds the bridge. The pointer is borrowed and has no
// destroy notify, so Detach has to clear it.
constexpr char kBridgeKey[] = "tk-accessible-bridge";

// Null for a null widget and for one whose bridge is not yet made or already detached; callers
// then fall back to plain GTK behaviour.
GtkAccessibleBridge* BridgeOfWidget(GtkWidget* widget) {
  return widget ? static_cast<GtkAccessibleBridge*>(g_object_get_data(G_OBJECT(widget), kBridgeKey))
                : nullptr;
}

// --- one exposed control ----------------------------------------------------

struct TkNode {
  // The parent instance must stay the first member: GObject casts between the types by address.
  // GObject allocates the struct as raw zeroed memory and runs no C++ constructors, hence the
  // plain pointers.
  AtkObject parent;
  GtkAccessibleBridge* bridge;  // null once defunct
  int index;                    // in the bridge's list
  gchar* name;                  // the last name handed out (ATK keeps no copy)
};
struct TkNodeClass {
  AtkObjectClass parent_class;
};

// A progress bar: a node with a value.
struct TkValueNode {
  // With TkNode first, AsNode works on value nodes too and they inherit its methods.
  TkNode parent;
};
struct TkValueNodeClass {
  TkNodeClass parent_class;
};

void tk_node_component_init(AtkComponentIface* iface);
void tk_node_action_init(AtkActionIface* iface);
void tk_value_node_value_init(AtkValueIface* iface);

G_DEFINE_TYPE_WITH_CODE(TkNode, tk_node, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, tk_node_component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, tk_node_action_init))
G_DEFINE_TYPE_WITH_CODE(TkValueNode, tk_value_node, tk_node_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_VALUE, tk_value_node_value_init))

TkNode* AsNode(gpointer object) { return reinterpret_cast<TkNode*>(object); }

// The gate for the node callbacks: null once the node is defunct, so a reader that keeps a node
// after the window is gone gets empty answers instead of a dangling control.
Control* ControlOf(gpointer object) {
  TkNode* node = AsNode(object);
  return node->bridge ? node->bridge->ControlAt(node->index) : nullptr;
}

AtkRole AtkRoleOf(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::kWindow: return ATK_ROLE_FRAME;
    case AccessibleRole::kDialog: return ATK_ROLE_DIALOG;
    case AccessibleRole::kPushButton: return ATK_ROLE_PUSH_BUTTON;
    case AccessibleRole::kCheckBox: return ATK_ROLE_CHECK_BOX;
    case AccessibleRole::kLink: return ATK_ROLE_LINK;
    case AccessibleRole::kLabel: return ATK_ROLE_LABEL;
    case AccessibleRole::kProgressBar: return ATK_ROLE_PROGRESS_BAR;
    case AccessibleRole::kText: return ATK_ROLE_TEXT;
    // A control without a role ends up as ATK_ROLE_UNKNOWN below.
    case AccessibleRole::kNone: break;
  }
  return ATK_ROLE_UNKNOWN;
}

// The returned string belongs to the node. It stays valid until the next name or description
// query, because both use the same buffer, or until the node is finalized.
const gchar* NodeGetName(AtkObject* object) {
  TkNode* node = AsNode(object);
  Control* control = ControlOf(object);
  if (!control) return nullptr;
  g_free(node->name);
  node->name = g_strdup(WideToUtf8(control->AccessibleName()).c_str());
  return node->name;
}

const gchar* NodeGetDescription(AtkObject* object) {
  // A read-only text box says what it holds, for readers that only read
  // names and descriptions.
  TkNode* node = AsNode(object);
  Control* control = ControlOf(object);
  if (!control || control->Role() != AccessibleRole::kText) return nullptr;
  g_free(node->name);
  node->name = g_strdup(WideToUtf8(control->AccessibleValue()).c_str());
  return node->name;
}

AtkRole NodeGetRole(AtkObject* object) {
  Control* control = ControlOf(object);
  return control ? AtkRoleOf(control->Role()) : ATK_ROLE_UNKNOWN;
}

// An unmapped window shows nothing, so its controls can be VISIBLE but not SHOWING.
bool WindowShowing(GtkAccessibleBridge* bridge) {
  return bridge && bridge->Widget() && gtk_widget_get_mapped(bridge->Widget());
}

// Returns a new set that the caller must unref. A defunct node reports DEFUNCT and nothing else.
AtkStateSet* NodeRefStateSet(AtkObject* object) {
  AtkStateSet* set = atk_state_set_new();
  Control* control = ControlOf(object);
  if (!control) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  const unsigned s = control->AccessibleStates();
  // The core flags are negative here (disabled, invisible) while ATK's states are positive, so the
  // tests are inverted. A control that is disabled but shown in a mapped window gets VISIBLE and
  // SHOWING, without ENABLED and SENSITIVE.
  if (!(s & kAccessibleDisabled)) {
    atk_state_set_add_state(set, ATK_STATE_ENABLED);
    atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
  }
  if (!(s & kAccessibleInvisible)) {
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    if (WindowShowing(AsNode(object)->bridge)) atk_state_set_add_state(set, ATK_STATE_SHOWING);
  }
  if (s & kAccessibleFocusable) atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
  if (s & kAccessibleFocused) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
  if (s & kAccessibleCheckable) atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
  if (s & kAccessibleChecked) atk_state_set_add_state(set, ATK_STATE_CHECKED);
  if (s & kAccessibleReadOnly) atk_state_set_add_state(set, ATK_STATE_READ_ONLY);
  if (s & kAccessibleMultiLine) atk_state_set_add_state(set, ATK_STATE_MULTI_LINE);
  return set;
}

// GTK's own children of the window come first (it has none today).
gint (*gWindowParentChildren)(AtkObject*) = nullptr;
// These hold GtkWindowAccessible's implementations, saved in tk_window_accessible_class_init
// before its slots are replaced; the overrides call them to chain up.
AtkObject* (*gWindowParentRefChild)(AtkObject*, gint) = nullptr;
AtkRole (*gWindowParentRole)(AtkObject*) = nullptr;

// Must be the inverse of WindowRefChild: with one GTK child of its own, the node with index 2 is
// child 3 of the window. Defunct nodes have no place and return -1.
gint NodeGetIndexInParent(AtkObject* object) {
  TkNode* node = AsNode(object);
  if (!node->bridge) return -1;
  AtkObject* parent = gtk_widget_get_accessible(node->bridge->Widget());
  return (gWindowParentChildren ? gWindowParentChildren(parent) : 0) + node->index;
}

// Can run long after the bridge is gone, when a reader drops the last reference, so it must not
// touch the bridge. The parent's finalize comes last because it ends the object's life.
void NodeFinalize(GObject* object) {
  g_free(AsNode(object)->name);
  G_OBJECT_CLASS(tk_node_parent_class)->finalize(object);
}

void tk_node_class_init(TkNodeClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = NodeGetName;
  atk->get_description = NodeGetDescription;
  atk->get_role = NodeGetRole;
  atk->ref_state_set = NodeRefStateSet;
  atk->get_index_in_parent = NodeGetIndexInParent;
  G_OBJECT_CLASS(klass)->finalize = NodeFinalize;
}

// The node starts out as defunct until EnsureNodes gives it a bridge and an index.
void tk_node_init(TkNode* node) {
  node->bridge = nullptr;
  node->index = 0;
  node->name = nullptr;
}

void tk_value_node_class_init(TkValueNodeClass*) {}
void tk_value_node_init(TkValueNode*) {}

// AtkComponent: where the control is, and focusing it.
void NodeGetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                    AtkCoordType coords) {
  *x = *y = *width = *height = -1;
  // The -1 values set above are the answer for a defunct node.
  Control* control = ControlOf(component);
  GtkAccessibleBridge* bridge = AsNode(component)->bridge;
  if (!control || !bridge) return;
  // Control positions include the window's inset, which is subtracted to get widget coordinates.
  // With a window origin of 200, a left edge of 114 and an inset of 14, x comes out as 300.
  const Rect& r = control->GetPos();
  int ox = 0, oy = 0;
  if (coords != ATK_XY_WINDOW) {
    // An unrealized widget has no GdkWindow; the origin then stays 0,0.
    if (GdkWindow* gdkWindow = gtk_widget_get_window(bridge->Widget()))
      gdk_window_get_origin(gdkWindow, &ox, &oy);
  }
  *x = ox + r.left - bridge->Inset();
  *y = oy + r.top - bridge->Inset();
  *width = r.Width();
  *height = r.Height();
}

// Accepts just what the Tab key could reach, so a reader cannot put the focus on a hidden control.
gboolean NodeGrabFocus(AtkComponent* component) {
  Control* control = ControlOf(component);
  if (!control || !control->IsTabStop() || !control->IsShown()) return FALSE;
  control->SetFocus();
  return TRUE;
}

void tk_node_component_init(AtkComponentIface* iface) {
  iface->get_extents = NodeGetExtents;
  iface->grab_focus = NodeGrabFocus;
}

// AtkAction: the one default action, "click".
gint NodeGetNActions(AtkAction* action) {
  Control* control = ControlOf(action);
  return control && control->HasDefaultAction() ? 1 : 0;
}

const gchar* NodeGetActionName(AtkAction* action, gint i) {
  return i == 0 && NodeGetNActions(action) == 1 ? "click" : nullptr;
}

// TRUE means that the action was queued, not that it has run. A window disabled by its modal popup
// is refused here, and DoAccessibleAction checks again when the task runs, since a popup may have
// opened or closing may have begun in between.
gboolean NodeDoAction(AtkAction* action, gint i) {
  TkNode* node = AsNode(action);
  Control* control = ControlOf(action);
  Window* window = node->bridge ? node->bridge->OwnerWindow() : nullptr;
  if (i != 0 || !control || !window || !control->HasDefaultAction()) return FALSE;
  if (!control->IsShown() || !control->IsEnabled() || !window->Host() ||
      !window->Host()->IsEnabled())
    return FALSE;
  // Answered first, acted on from the loop: the action may open a popup or
  // close the window, which must not happen inside the reader's call.
  const int index = node->index;
  // The task carries the index rather than the Control pointer and looks the control up in a fresh
  // list, so no pointer is kept across the delay. The weak binding drops the task if the window is
  // deleted first.
  window->Host()->PostDelayed(BindWeak(window->GetWeakPtr(),
                                       [index](Window& w) {
                                         std::vector<Control*> controls = w.AccessibleControls();
                                         if (index < static_cast<int>(controls.size()))
                                           w.DoAccessibleAction(controls[index]);
                                       }),
                              0);
  return TRUE;
}

void tk_node_action_init(AtkActionIface* iface) {
  iface->get_n_actions = NodeGetNActions;
  iface->get_name = NodeGetActionName;
  iface->get_localized_name = NodeGetActionName;
  iface->do_action = NodeDoAction;
}

// AtkValue: a progress bar's value and range.
Progress* ProgressOf(gpointer object) { return dynamic_cast<Progress*>(ControlOf(object)); }

// Either output may be null when the caller does not want it. The text is a fresh copy that the
// caller frees; a defunct node yields 0 and null text.
void ValueGetValueAndText(AtkValue* value, gdouble* current, gchar** text) {
  Progress* p = ProgressOf(value);
  if (current) *current = p ? p->Value() : 0;
  if (text) *text = p ? g_strdup(WideToUtf8(p->AccessibleValue()).c_str()) : nullptr;
}

// The caller owns the returned range and frees it with atk_range_free.
AtkRange* ValueGetRange(AtkValue* value) {
  Progress* p = ProgressOf(value);
  return p ? atk_range_new(p->MinValue(), p->MaxValue(), nullptr) : nullptr;
}

// g_value_init needs a zero-filled GValue. The type is set even when there is no progress bar, so
// callers get a readable double of 0.
void SetDouble(GValue* out, double d) {
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, d);
}

void ValueGetCurrent(AtkValue* value, GValue* out) {
  Progress* p = ProgressOf(value);
  SetDouble(out, p ? p->Value() : 0);
}

void ValueGetMinimum(AtkValue* value, GValue* out) {
  Progress* p = ProgressOf(value);
  SetDouble(out, p ? p->MinValue() : 0);
}

void ValueGetMaximum(AtkValue* value, GValue* out) {
  Progress* p = ProgressOf(value);
  SetDouble(out, p ? p->MaxValue() : 0);
}

// Both the newer calls (value with text, range) and the older GValue ones are filled in, so
// readers using either get the same numbers.
void tk_value_node_value_init(AtkValueIface* iface) {
  iface->get_value_and_text = ValueGetValueAndText;
  iface->get_range = ValueGetRange;
  iface->get_current_value = ValueGetCurrent;
  iface->get_minimum_value = ValueGetMinimum;
  iface->get_maximum_value = ValueGetMaximum;
}

// --- the window's accessible --------------------------------------------------

struct TkWindowAccessible {
  // GTK requires a widget's accessible type to derive from that of its parent class, hence
  // GtkWindowAccessible as the base.
  GtkWindowAccessible parent;
};
struct TkWindowAccessibleClass {
  GtkWindowAccessibleClass parent_class;
};

G_DEFINE_TYPE(TkWindowAccessible, tk_window_accessible, GTK_TYPE_WINDOW_ACCESSIBLE)

GtkAccessibleBridge* BridgeOfAccessible(AtkObject* object) {
  return BridgeOfWidget(gtk_accessible_get_widget(GTK_ACCESSIBLE(object)));
}

// The first call that gets here through a bridge builds the nodes, by way of Count.
gint WindowGetNChildren(AtkObject* object) {
  gint own = gWindowParentChildren(object);
  GtkAccessibleBridge* bridge = BridgeOfAccessible(object);
  return own + (bridge ? bridge->Count() : 0);
}

// GTK's children take the first indexes and the bridge's nodes follow: with one GTK child, i = 3
// asks for node 2. An index past the end gives null.
AtkObject* WindowRefChild(AtkObject* object, gint i) {
  gint own = gWindowParentChildren(object);
  if (i < own) return gWindowParentRefChild(object, i);
  GtkAccessibleBridge* bridge = BridgeOfAccessible(object);
  AtkObject* node = bridge ? bridge->NodeAt(i - own) : nullptr;
  // ref_child hands a reference to its caller, while NodeAt returns a borrowed pointer, so one is
  // added here. Without it the caller's unref would free a node the bridge still lists.
  return node ? ATK_OBJECT(g_object_ref(node)) : nullptr;
}

// Reports a window opened with an owner as a dialog; without a bridge it falls back to GTK's role.
AtkRole WindowGetRole(AtkObject* object) {
  GtkAccessibleBridge* bridge = BridgeOfAccessible(object);
  Window* window = bridge ? bridge->OwnerWindow() : nullptr;
  return window ? AtkRoleOf(window->Role()) : gWindowParentRole(object);
}

void tk_window_accessible_class_init(TkWindowAccessibleClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  // GObject has already copied the parent's slots into this class, so they must be read before the
  // assignments below. The other way round, the overrides would call themselves without end.
  gWindowParentChildren = atk->get_n_children;
  gWindowParentRefChild = atk->ref_child;
  gWindowParentRole = atk->get_role;
  atk->get_n_children = WindowGetNChildren;
  atk->ref_child = WindowRefChild;
  atk->get_role = WindowGetRole;
}

void tk_window_accessible_init(TkWindowAccessible*) {}

// --- the window ---------------------------------------------------------------

struct TkGtkWindow {
  GtkWindow parent;
};
struct TkGtkWindowClass {
  GtkWindowClass parent_class;
};

G_DEFINE_TYPE(TkGtkWindow, tk_gtk_window, GTK_TYPE_WINDOW)

void tk_gtk_window_class_init(TkGtkWindowClass* klass) {
  // Set on the class, so GTK creates the custom accessible itself when one is first asked for.
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), tk_window_accessible_get_type());
}

void tk_gtk_window_init(TkGtkWindow*) {}

}  // namespace

// Works as an ordinary toplevel until a bridge is constructed for it. The type is passed at
// creation because GTK makes it a construct-only property.
GtkWidget* NewAccessibleGtkWindow() {
  return GTK_WIDGET(g_object_new(tk_gtk_window_get_type(), "type", GTK_WINDOW_TOPLEVEL, nullptr));
}

// Keeps a reference to the window and a bare pointer to the widget without owning either. No nodes
// are made here, so a window no reader looks at costs almost nothing.
GtkAccessibleBridge::GtkAccessibleBridge(Window& window, GtkWidget* widget)
    : window_(window), widget_(widget) {
  g_object_set_data(G_OBJECT(widget_), kBridgeKey, this);
  window_.SetAccessibilityObserver(this);
}

GtkAccessibleBridge::~GtkAccessibleBridge() { Detach(); }

// May be called early and again from the destructor; the second call does nothing.
void GtkAccessibleBridge::Detach() {
  if (!attached_) return;
  // Cleared first, so that a query arriving from a signal handler during the loop finds no control
  // and cannot make EnsureNodes build new nodes.
  attached_ = false;
  window_.SetAccessibilityObserver(nullptr);
  g_object_set_data(G_OBJECT(widget_), kBridgeKey, nullptr);
  for (AtkObject* node : nodes_) {
    // Cut before the signal goes out: a listener that asks for the state set at once already sees
    // DEFUNCT. The unref drops just the bridge's reference, and a reader's own reference keeps the
    // node alive.
    AsNode(node)->bridge = nullptr;
    atk_object_notify_state_change(node, ATK_STATE_DEFUNCT, TRUE);
    g_object_unref(node);
  }
  nodes_.clear();
  controls_.clear();
}

// Builds the list once and does not refresh it, relying on AccessibleControls being stable for the
// window's life. A window with no such controls leaves the list empty, and the next call tries
// again.
void GtkAccessibleBridge::EnsureNodes() {
  if (!attached_ || !nodes_.empty()) return;
  controls_ = window_.AccessibleControls();
  AtkObject* parent = gtk_widget_get_accessible(widget_);
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    // The type is fixed at creation: progress bars get the node type that implements AtkValue.
    const bool value = controls_[i]->Role() == AccessibleRole::kProgressBar;
    auto* node = static_cast<AtkObject*>(
        g_object_new(value ? tk_value_node_get_type() : tk_node_get_type(), nullptr));
    // Until this is set the node counts as defunct. The index is the same in controls_ and nodes_,
    // and NodeDoAction also uses it in a fresh AccessibleControls list.
    AsNode(node)->bridge = this;
    AsNode(node)->index = static_cast<int>(i);
    atk_object_set_parent(node, parent);
    // The control's name in the skin, for tools that look controls up.
    if (!controls_[i]->Name().empty())
      atk_object_set_accessible_id(node, WideToUtf8(controls_[i]->Name()).c_str());
    // The list keeps the reference from g_object_new, which Detach releases.
    nodes_.push_back(node);
  }
}

int GtkAccessibleBridge::Count() {
  EnsureNodes();
  return static_cast<int>(nodes_.size());
}

// The pointer is borrowed; callers that hand it on must add a reference.
AtkObject* GtkAccessibleBridge::NodeAt(int index) {
  EnsureNodes();
  return index >= 0 && index < static_cast<int>(nodes_.size()) ? nodes_[index] : nullptr;
}

// Does not build nodes: a node that asks exists already, so the list is filled.
Control* GtkAccessibleBridge::ControlAt(int index) const {
  return attached_ && index >= 0 && index < static_cast<int>(controls_.size()) ? controls_[index]
                                                                                : nullptr;
}

// A linear search over the parallel lists. It never calls EnsureNodes, so events do not force the
// tree to be built.
AtkObject* GtkAccessibleBridge::NodeOf(Control* control) const {
  for (std::size_t i = 0; i < controls_.size(); ++i)
    if (controls_[i] == control) return nodes_[i];
  return nullptr;
}

void GtkAccessibleBridge::OnAccessibleEvent(Control* control, AccessibleEvent event) {
  // Before anyone asked for the tree there is nobody to tell.
  AtkObject* node = control ? NodeOf(control) : nullptr;
  // Also covers a null control and one that is not in the list, before the control is dereferenced
  // below.
  if (!node) return;
  const unsigned s = control->AccessibleStates();
  switch (event) {
    case AccessibleEvent::kFocus:
      // Reports a gain of focus; a loss can be told through kStateChanged, which sends the current
      // value.
      atk_object_notify_state_change(node, ATK_STATE_FOCUSED, TRUE);
      break;
    case AccessibleEvent::kStateChanged:
      // The event does not say which state changed, so the current values are sent again. CHECKED
      // is left out for controls that cannot be checked.
      atk_object_notify_state_change(node, ATK_STATE_FOCUSED, (s & kAccessibleFocused) != 0);
      atk_object_notify_state_change(node, ATK_STATE_ENABLED, (s & kAccessibleDisabled) == 0);
      atk_object_notify_state_change(node, ATK_STATE_SENSITIVE, (s & kAccessibleDisabled) == 0);
      if (s & kAccessibleCheckable)
        atk_object_notify_state_change(node, ATK_STATE_CHECKED, (s & kAccessibleChecked) != 0);
      break;
    case AccessibleEvent::kShowingChanged: {
      const bool shown = (s & kAccessibleInvisible) == 0;
      atk_object_notify_state_change(node, ATK_STATE_VISIBLE, shown);
      // Uses the same rule as NodeRefStateSet, so the signal and a later query agree.
      atk_object_notify_state_change(node, ATK_STATE_SHOWING, shown && gtk_widget_get_mapped(widget_));
      break;
    }
    case AccessibleEvent::kNameChanged:
      // The name is computed on request and not stored in the AtkObject, so the property change
      // has to be announced by hand for readers to ask again.
      g_object_notify(G_OBJECT(node), "accessible-name");
      break;
    case AccessibleEvent::kValueChanged:
      if (auto* progress = dynamic_cast<Progress*>(control)) {
        // Sent in both forms, for listeners to the older property and to the newer signal, which
        // carries the value and its text.
        g_object_notify(G_OBJECT(node), "accessible-value");
        const std::string text = WideToUtf8(progress->AccessibleValue());
        g_signal_emit_by_name(node, "value-changed", progress->Value(), text.c_str());
      } else {
        // Other controls have no AtkValue, so a general change of content is signalled; a text
        // box's new content can then be read through its description.
        g_signal_emit_by_name(node, "visible-data-changed");
      }
      break;
  }
}

}  // namespace tk
