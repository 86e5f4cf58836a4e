#include "veltrix_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

#include "form_table.h"
#include "tolvex_binding.h"
#include "window_layout.h"

namespace veltrix {

using core::ControlKind;
using core::FormControl;
using core::kFormControls;
using core::kFormMenu;

VeltrixWindow::VeltrixWindow(DLL_Tolvex &dll, const WindowOptions &options, QWidget *parent)
    : QMainWindow(parent), dll_(dll), core_(*this, dll) {
    core_.SetLanguage(options.language);
    setObjectName(QStringLiteral("Veltrix"));
    setWindowTitle(Say(core::TextKey::WindowCaption));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFont(DefaultFont());

    QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    BuildControls(dpi);
    core_.Form_Load();
    ApplyOptions(options);
    if (options.responsive) {
        // The worker's wake posts to this window's thread.
        runner_ = std::make_unique<core::WorkerRunner>([this] {
            QMetaObject::invokeMethod(
                this, [this] { runner_->DeliverFinished(); }, Qt::QueuedConnection);
        });
        core_.SetRunner(runner_.get());
        activityTicker_.setInterval(1000);
        connect(&activityTicker_, &QTimer::timeout, this, &VeltrixWindow::ShowActivity);
    }

    // Fixed size: the menu bar and the client area, nothing else.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    if (screen) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

QString VeltrixWindow::Say(core::TextKey key) const {
    return QString::fromStdU16String(core::PanelText(key, core_.CurrentLanguage()));
}

void VeltrixWindow::BuildMenu() {
    auto *languages = new QActionGroup(this);
    std::vector<QMenu *> open;  // the menu of each depth being filled
    for (std::size_t i = 0; i < core::kFormMenuCount; ++i) {
        const core::FormMenuEntry &entry = kFormMenu[i];
        const bool submenu = i + 1 < core::kFormMenuCount && kFormMenu[i + 1].depth > entry.depth;
        open.resize(std::size_t(entry.depth));
        QAction *action = nullptr;
        if (submenu) {
            QMenu *menu = entry.depth == 0 ? menuBar()->addMenu(Say(entry.caption))
                                           : open.back()->addMenu(Say(entry.caption));
            menu->setObjectName(QString::fromLatin1(entry.name));
            open.push_back(menu);
            action = menu->menuAction();
        } else {
            action = open.back()->addAction(Say(entry.caption));
            action->setObjectName(QString::fromLatin1(entry.name));
        }
        menu_.push_back(action);
        switch (entry.command) {
            case core::MenuCommand::Quit: connect(action, &QAction::triggered, this, &QWidget::close); break;
            case core::MenuCommand::Japanese:
            case core::MenuCommand::English: {
                const auto language = entry.command == core::MenuCommand::English ? core::Language::English
                                                                                  : core::Language::Japanese;
                action->setCheckable(true);
                action->setChecked(language == core_.CurrentLanguage());
                languages->addAction(action);
                connect(action, &QAction::triggered, this, [this, language] { SetLanguage(language); });
                break;
            }
            case core::MenuCommand::None: break;
        }
    }
}

void VeltrixWindow::BuildControls(qreal dpi) {
    auto *surface = new FormSurface(dpi, this);
    surface->setObjectName(QStringLiteral("ClientArea"));
    surface->setFixedSize(TwipsToPixels(kClientWidthTwips, dpi),
                          TwipsToPixels(kClientHeightTwips, dpi));
    setCentralWidget(surface);
    BuildMenu();

    auto *listStyle = new FormStyle();
    listStyle->setParent(this);
    controls_.assign(core::kFormControlCount, nullptr);
    auto make = [&](std::size_t index) {
        const FormControl &c = kFormControls[index];
        const QString name = QString::fromLatin1(c.name);
        QWidget *w = nullptr;
        switch (c.kind) {
            case ControlKind::Label: {
                auto *l = new FormLabel(Say(c.caption), TwipsToPixels(c.place.width, dpi), surface);
                l->setObjectName(name);
                if (c.font != core::FontKind::Default) l->setFont(FormFont(c.font));
                l->move(TwipsToPixels(c.place.left, dpi), TwipsToPixels(c.place.top, dpi));
                l->adjustSize();  // auto-size
                controls_[index] = l;
                return;
            }
            case ControlKind::Box: w = new QLineEdit(QString::fromUtf16(c.stored), surface); break;
            case ControlKind::Button: {
                auto *b = new QPushButton(Say(c.caption), surface);
                b->setAutoDefault(false);
                const core::ButtonArray array = c.button;
                const int member = c.index;
                connect(b, &QPushButton::clicked, this, [this, array, member] { core_.Click(array, member); });
                w = b;
                break;
            }
            case ControlKind::List: {
                auto *combo = new QComboBox(surface);  // pick only: not editable
                combo->setStyle(listStyle);
                w = combo;
                break;
            }
            case ControlKind::Log: w = log_ = new LogPane(surface); break;
        }
        w->setObjectName(name);
        if (c.font != core::FontKind::Default) w->setFont(FormFont(c.font));
        if (c.tip != core::TextKey::None) w->setToolTip(Say(c.tip));
        w->setGeometry(TwipsToPixels(c.place, dpi));
        controls_[index] = w;
    };
    // Labels first: they lie beneath the boxes and buttons; the rest in Tab order.
    constexpr core::CreationOrder order = core::ControlsInTabOrder();
    for (std::size_t index : order.index)
        if (kFormControls[index].kind == ControlKind::Label) make(index);
    for (std::size_t index : order.index)
        if (kFormControls[index].kind != ControlKind::Label) make(index);

    mac_ = BoxOf(core::Box::Text4);
    mac_->installEventFilter(this);
}

void VeltrixWindow::SetLanguage(core::Language language) {
    core_.SetLanguage(language);
    ShowTexts();
}

void VeltrixWindow::ShowTexts() {
    if (core_.Busy()) ShowActivity();
    else setWindowTitle(Say(core::TextKey::WindowCaption));
    for (std::size_t i = 0; i < core::kFormMenuCount; ++i) {
        menu_[i]->setText(Say(kFormMenu[i].caption));
        if (kFormMenu[i].command == core::MenuCommand::English)
            menu_[i]->setChecked(core_.CurrentLanguage() == core::Language::English);
        if (kFormMenu[i].command == core::MenuCommand::Japanese)
            menu_[i]->setChecked(core_.CurrentLanguage() == core::Language::Japanese);
    }
    for (std::size_t i = 0; i < core::kFormControlCount; ++i) {
        const FormControl &c = kFormControls[i];
        QWidget *w = controls_[i];
        if (c.tip != core::TextKey::None) w->setToolTip(Say(c.tip));
        if (c.kind == ControlKind::Label) {
            auto *l = static_cast<FormLabel *>(w);
            l->setText(Say(c.caption));
            l->adjustSize();
        } else if (c.kind == ControlKind::Button) {
            static_cast<QPushButton *>(w)->setText(Say(c.caption));
        }
    }
}

void VeltrixWindow::ApplyOptions(const WindowOptions &options) {
    if (!options.address.isNull()) BoxOf(core::Box::Text2)->setText(options.address);
    if (options.port) {
        QComboBox *ports = ListOf(core::List::Combo4);
        const QString port = QString::number(*options.port);
        if (ports->findText(port) < 0) ports->addItem(port);
        ports->setCurrentIndex(ports->findText(port));
        const int value = *options.port;
        dll_.SetOnLoaded([value](core::DLL_Tolvex &dll) { dll.En_Set_PortNo(value); });
    }
}

QLineEdit *VeltrixWindow::BoxOf(core::Box box) const {
    return static_cast<QLineEdit *>(controls_.at(core::IndexOfBox(box)));
}

QComboBox *VeltrixWindow::ListOf(core::List list) const {
    return static_cast<QComboBox *>(controls_.at(core::IndexOfList(list)));
}

core::Text VeltrixWindow::BoxText(core::Box box) const { return BoxOf(box)->text().toStdU16String(); }

void VeltrixWindow::SetBoxText(core::Box box, const core::Text &text) {
    BoxOf(box)->setText(QString::fromStdU16String(text));
}

void VeltrixWindow::FillList(core::List list, const std::vector<core::Text> &items, int selected) {
    QComboBox *combo = ListOf(list);
    combo->clear();
    for (const core::Text &item : items) combo->addItem(QString::fromStdU16String(item));
    combo->setCurrentIndex(selected);
}

int VeltrixWindow::ListIndex(core::List list) const { return ListOf(list)->currentIndex(); }

core::Text VeltrixWindow::ListText(core::List list) const {
    return ListOf(list)->currentText().toStdU16String();
}

void VeltrixWindow::CallStarted(const core::Text &what) {
    activity_ = QString::fromStdU16String(what);
    activityClock_.start();
    setCursor(Qt::BusyCursor);
    ShowActivity();
    activityTicker_.start();
}

void VeltrixWindow::CallEnded() {
    activityTicker_.stop();
    unsetCursor();
    setWindowTitle(Say(core::TextKey::WindowCaption));
    if (closePending_) close();
}

void VeltrixWindow::ShowActivity() {
    const qint64 seconds = activityClock_.elapsed() / 1000;
    const core::Language language = core_.CurrentLanguage();
    core::Text title = core::PanelText(core::TextKey::WindowCaption, language) +
                       core::FormatText(core::TextKey::TitleRunning, language,
                                        {activity_.toStdU16String(), core::Decimal(seconds)});
    if (closePending_) title += core::PanelText(core::TextKey::TitleQuitWaits, language);
    setWindowTitle(QString::fromStdU16String(title));
}

void VeltrixWindow::closeEvent(QCloseEvent *event) {
    if (core_.Busy()) {
        closePending_ = true;
        ShowActivity();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool VeltrixWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched != mac_ || event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);

    auto *key = static_cast<QKeyEvent *>(event);
    // The character the key types, as a key-press handler sees it; keys that
    // type nothing (arrows, Delete, Home, ...) are left to the box.
    int code = 0;
    switch (key->key()) {
        case Qt::Key_Backspace: code = 8; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: code = 13; break;
        default:
            if ((key->modifiers() & Qt::ControlModifier) && key->key() >= Qt::Key_A &&
                key->key() <= Qt::Key_Z)
                code = key->key() - Qt::Key_A + 1;  // Ctrl+V is 22
            else if (!key->text().isEmpty())
                code = key->text().at(0).unicode();
            break;
    }
    if (code == 0) return QMainWindow::eventFilter(watched, event);

    const int typed = code;
    core_.Text4_KeyPress(code);
    if (code == 0) return true;                    // dropped
    if (code == typed) return false;               // let the box take the key
    mac_->insert(QString(QChar(char16_t(code))));  // replaced character
    return true;
}

}  // namespace veltrix
