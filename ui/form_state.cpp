#include "ui/form_state.h"

#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QHash>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "settings/ini_store.h"
#include "ui/shell.h"
#include "ui/template_edit.h"

namespace info {

namespace {

// One pass over the keys of a window: the save writes what `get` gives, the
// restore reads with `get` as the default and hands the value to `set`.
class TStateKeys {
 public:
  virtual ~TStateKeys() = default;
  virtual void Integer(const std::string& section, const char* key, const std::function<int()>& get,
                       const std::function<void(int)>& set) = 0;
  virtual void Bool(const std::string& section, const char* key, const std::function<bool()>& get,
                    const std::function<void(bool)>& set) = 0;
  virtual void String(const std::string& section, const char* key,
                      const std::function<QString()>& get,
                      const std::function<void(const QString&)>& set) = 0;
};

class TSaveKeys : public TStateKeys {
 public:
  explicit TSaveKeys(TIniStore& ini) : FIni(ini) {}
  void Integer(const std::string& section, const char* key, const std::function<int()>& get,
               const std::function<void(int)>&) override {
    FIni.WriteInteger(section, key, get());
  }
  void Bool(const std::string& section, const char* key, const std::function<bool()>& get,
            const std::function<void(bool)>&) override {
    FIni.WriteBool(section, key, get());
  }
  void String(const std::string& section, const char* key, const std::function<QString()>& get,
              const std::function<void(const QString&)>&) override {
    FIni.WriteString(section, key, get().toStdString());
  }

 private:
  TIniStore& FIni;
};

class TRestoreKeys : public TStateKeys {
 public:
  explicit TRestoreKeys(const TIniStore& ini) : FIni(ini) {}
  void Integer(const std::string& section, const char* key, const std::function<int()>& get,
               const std::function<void(int)>& set) override {
    const int current = get();
    const int v = FIni.ReadInteger(section, key, current);
    if (v != current) set(v);
  }
  void Bool(const std::string& section, const char* key, const std::function<bool()>& get,
            const std::function<void(bool)>& set) override {
    const bool current = get();
    const bool v = FIni.ReadBool(section, key, current);
    if (v != current) set(v);
  }
  void String(const std::string& section, const char* key, const std::function<QString()>& get,
              const std::function<void(const QString&)>& set) override {
    const QString current = get();
    const QString v = QString::fromStdString(FIni.ReadString(section, key, current.toStdString()));
    if (v != current) set(v);
  }

 private:
  const TIniStore& FIni;
};

bool IsComponent(const QObject* o) {
  const QString name = o->objectName();
  return !name.isEmpty() && !name.startsWith(QLatin1String("qt_")) &&
         !name.startsWith(QLatin1String("_q_"));
}

// Kinds whose children are parts Qt makes for itself (some of them named, such
// as a tab bar's scroll buttons or a file dialog's views).
bool HasOwnParts(const QObject* o) {
  return qobject_cast<const QFileDialog*>(o) || qobject_cast<const QTabBar*>(o) ||
         qobject_cast<const QComboBox*>(o) || qobject_cast<const QAbstractSpinBox*>(o);
}

// Where each widget of `window` stands in its focus chain. Qt appends a widget
// to that chain when it joins the window, so the chain holds the widgets in the
// order the window's design made them; unlike QObject::children(), it is not
// reordered when a widget is raised or lowered (a stacked widget raises its
// current page, a splitter lowers each widget it takes).
QHash<const QObject*, int> JoinOrder(QWidget* window) {
  QHash<const QObject*, int> order;
  QWidget* w = window;
  do {
    order.insert(w, order.size());
    w = w->nextInFocusChain();
  } while (w && w != window && !order.contains(w));
  return order;
}

// The children of `parent` in design order: widgets by the order they joined
// the window; an object without a place in that order (not a widget, or a
// window of its own) stays right behind the sibling it follows in children().
QObjectList ChildrenInOrder(const QObject* parent, const QHash<const QObject*, int>& joinOrder) {
  struct TItem {
    QObject* Object;
    int Key;
  };
  std::vector<TItem> items;
  int last = -1;
  for (QObject* child : parent->children()) {
    const auto it = joinOrder.constFind(child);
    if (it != joinOrder.constEnd()) last = *it;
    items.push_back({child, last});
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const TItem& a, const TItem& b) { return a.Key < b.Key; });
  QObjectList ordered;
  for (const TItem& item : items) ordered.push_back(item.Object);
  return ordered;
}

void CollectComponents(const QObject* parent, const QHash<const QObject*, int>& joinOrder,
                       std::vector<QObject*>& out) {
  for (QObject* child : ChildrenInOrder(parent, joinOrder)) {
    const auto* w = qobject_cast<const QWidget*>(child);
    if (w && w->isWindow() && !qobject_cast<const QFileDialog*>(w)) continue;
    if (IsComponent(child)) out.push_back(child);
    if (!HasOwnParts(child)) CollectComponents(child, joinOrder, out);
  }
}

// Unchecking the checked button of an exclusive group is refused by Qt; the
// stored state still has to come back, so the exclusivity is lifted meanwhile.
void SetRadioChecked(QRadioButton* b, bool on) {
  if (on) {
    b->setChecked(true);
    return;
  }
  QButtonGroup* group = b->group();
  const bool groupExclusive = group && group->exclusive();
  const bool autoExclusive = b->autoExclusive();
  if (groupExclusive) group->setExclusive(false);
  b->setAutoExclusive(false);
  b->setChecked(false);
  b->setAutoExclusive(autoExclusive);
  if (groupExclusive) group->setExclusive(true);
}

// Before a window is first shown its frame is not known, so a restored outer
// size is set as the client size; once the frame appears, the client size is
// made smaller by it. Without this the window would grow by its frame at every
// run.
class TOuterSizeKeeper : public QObject {
 public:
  TOuterSizeKeeper(QWidget* window, QSize outer) : QObject(window), FWindow(window), FOuter(outer) {
    window->installEventFilter(this);
  }
  void SetOuter(QSize outer) { FOuter = outer; }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == FWindow && !FDone &&
        (event->type() == QEvent::Show || event->type() == QEvent::Move ||
         event->type() == QEvent::Resize)) {
      const QSize frame = FrameExtra(FWindow);
      if (!frame.isNull()) {
        FDone = true;
        FWindow->removeEventFilter(this);
        if (!(FWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
          FWindow->resize(FOuter - frame);
        deleteLater();
      }
    }
    return false;
  }

 private:
  QWidget* FWindow;
  QSize FOuter;
  bool FDone = false;
};

void SetOuterSize(QWidget* window, QSize outer) {
  const QSize frame = FrameExtra(window);
  window->resize(outer - frame);
  if (window->isVisible() || !frame.isNull()) return;
  for (QObject* child : window->children())
    if (auto* keeper = dynamic_cast<TOuterSizeKeeper*>(child)) {
      keeper->SetOuter(outer);
      return;
    }
  new TOuterSizeKeeper(window, outer);
}

// A restored place or size is clamped before Qt or the frame arithmetic adds
// anything to it: a size to what Qt lets a widget have (QWIDGETSIZE_MAX), a
// place as far out again, so that a place and size added stay far inside an
// int. A place off the screens stays as it was read; the main window brings
// itself onto a screen afterwards (KeepOnScreen).
int ClampedPlace(int v) { return std::clamp(v, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); }
int ClampedSize(int v) { return std::clamp(v, 0, QWIDGETSIZE_MAX); }

void WalkWindowKeys(QWidget* window, TStateKeys& keys) {
  const std::string prefix = window->objectName().toStdString() + ".";
  const std::string own = prefix + window->objectName().toStdString();
  // Position and size are those of the outer frame.
  keys.Integer(own, "Top", [=] { return window->frameGeometry().top(); },
               [=](int v) {
                 window->move(window->frameGeometry().left(), ClampedPlace(v));
               });
  keys.Integer(own, "Left", [=] { return window->frameGeometry().left(); },
               [=](int v) {
                 window->move(ClampedPlace(v), window->frameGeometry().top());
               });
  keys.Integer(own, "Width", [=] { return window->frameGeometry().width(); },
               [=](int v) {
                 SetOuterSize(window, QSize(ClampedSize(v), window->frameGeometry().height()));
               });
  keys.Integer(own, "Height", [=] { return window->frameGeometry().height(); },
               [=](int v) {
                 SetOuterSize(window, QSize(window->frameGeometry().width(), ClampedSize(v)));
               });

  std::vector<QObject*> components;
  CollectComponents(window, JoinOrder(window), components);
  for (QObject* c : components) {
    const std::string section = prefix + c->objectName().toStdString();
    keys.Integer(section, "Tag", [=] { return c->property("Tag").toInt(); },
                 [=](int v) { c->setProperty("Tag", v); });
    if (auto* w = qobject_cast<QWidget*>(c))
      keys.Bool(section, "Enabled", [=] { return !w->testAttribute(Qt::WA_ForceDisabled); },
                [=](bool v) { w->setEnabled(v); });
    if (auto* templ = qobject_cast<tagloom::TTemplateEdit*>(c)) {
      // Its whole value, also what it keeps behind what it shows.
      keys.String(section, "Text", [=] { return templ->Value(); },
                  [=](const QString& v) { templ->SetValue(v); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(c)) {
      keys.String(section, "Text", [=] { return edit->text(); },
                  [=](const QString& v) { edit->setText(v); });
    } else if (auto* check = qobject_cast<QCheckBox*>(c)) {
      keys.Bool(section, "Checked", [=] { return check->isChecked(); },
                [=](bool v) { check->setChecked(v); });
    } else if (auto* radio = qobject_cast<QRadioButton*>(c)) {
      keys.Bool(section, "Checked", [=] { return radio->isChecked(); },
                [=](bool v) { SetRadioChecked(radio, v); });
    }
    if (auto* dialog = qobject_cast<QFileDialog*>(c))
      keys.String(section, "InitialDir", [=] { return dialog->directory().absolutePath(); },
                  [=](const QString& v) { dialog->setDirectory(v); });
  }
}

std::string LocalFileName(const QString& fileName) {
  return QFile::encodeName(fileName).toStdString();
}

}  // namespace

void SaveFormState(const QString& fileName, QWidget* window) {
  TIniStore ini(LocalFileName(fileName));
  TSaveKeys keys(ini);
  WalkWindowKeys(window, keys);
  ini.UpdateFile();
}

void RestoreFormState(const QString& fileName, QWidget* window) {
  const TIniStore ini(LocalFileName(fileName));
  TRestoreKeys keys(ini);
  WalkWindowKeys(window, keys);
}

}  // namespace info
