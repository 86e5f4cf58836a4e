#include "veltrix_window.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

#include "tolvex_binding.h"
#include "window_layout.h"

namespace veltrix {

namespace {

const QString kOutputTip = QStringLiteral("出力データを入力して下さい（０～２５５ の範囲）");
const QString kWordTip = QStringLiteral("出力データを入力して下さい（０～６５５３５ の範囲）");
const QString kRowCaption = QStringLiteral("出力データ　　　　　　　　を");
const QString kReadData = QStringLiteral("読み取りデータ");

}  // namespace

VeltrixWindow::VeltrixWindow(DLL_Tolvex &dll, const WindowOptions &options, QWidget *parent)
    : QMainWindow(parent), dll_(dll), core_(*this, dll) {
    setObjectName(QStringLiteral("Veltrix"));
    setWindowTitle(QStringLiteral("Veltrix by Ormand"));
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
            QMetaObject::invokeMethod(this, [this] { runner_->DeliverFinished(); }, Qt::QueuedConnection);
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

void VeltrixWindow::BuildControls(qreal dpi) {
    auto *surface = new FormSurface(dpi, this);
    surface->setObjectName(QStringLiteral("ClientArea"));
    surface->setFixedSize(TwipsToPixels(kClientWidthTwips, dpi),
                          TwipsToPixels(kClientHeightTwips, dpi));
    setCentralWidget(surface);

    mnuFile = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuQuit = mnuFile->addAction(QStringLiteral("終了(&X)"));
    mnuQuit->setObjectName(QStringLiteral("mnuQuit"));
    connect(mnuQuit, &QAction::triggered, this, &VeltrixWindow::mnuQuit_Click);

    auto place = [dpi](QWidget *w, const TwipsRect &r) { w->setGeometry(TwipsToPixels(r, dpi)); };

    // Labels first: they lie beneath the boxes and buttons.
    auto label = [&](const QString &name, const QString &caption, int left, int top, int width,
                     const QFont *font = nullptr) {
        auto *l = new FormLabel(caption, TwipsToPixels(width, dpi), surface);
        l->setObjectName(name);
        if (font) l->setFont(*font);
        l->move(TwipsToPixels(left, dpi), TwipsToPixels(top, dpi));
        l->adjustSize();  // auto-size
        return l;
    };
    const QFont heading = PGothicFont(9.75, true);
    Label3[0] = label(QStringLiteral("Label3(0)"), kRowCaption, 120, 240, 1965);
    Label3[1] = label(QStringLiteral("Label3(1)"), kRowCaption, 120, 720, 1965);
    Label9[0] = label(QStringLiteral("Label9(0)"), kRowCaption, 120, 1200, 1965);
    Label6[0] = label(QStringLiteral("Label6(0)"), kReadData, 2040, 4800, 1170);
    Label6[1] = label(QStringLiteral("Label6(1)"), kReadData, 2040, 5280, 1170);
    Label8[0] = label(QStringLiteral("Label8(0)"), kReadData, 2040, 5760, 1170);
    Label5 = label(QStringLiteral("Label5"), QStringLiteral("デリミタの選択"), 4560, 315, 1305, &heading);
    Label7 = label(QStringLiteral("Label7"), QStringLiteral("ＤＬＬの使用開始"), 4560, 720, 1485, &heading);
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("ＩＰアドレス設定"), 8160, 240, 1365, &heading);
    Label4 = label(QStringLiteral("Label4"), QStringLiteral("Quillet のIPアドレス"), 8280, 480, 2070);
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("MACアドレス"), 8280, 1560, 975);

    auto box = [&](const QString &name, const QString &text, const TwipsRect &r,
                   const QString &tip = QString()) {
        auto *e = new QLineEdit(text, surface);
        e->setObjectName(name);
        e->setToolTip(tip);
        place(e, r);
        return e;
    };
    auto button = [&](const QString &name, const QString &caption, const TwipsRect &r) {
        auto *b = new QPushButton(caption, surface);
        b->setObjectName(name);
        b->setAutoDefault(false);
        place(b, r);
        return b;
    };
    auto *listStyle = new FormStyle();
    listStyle->setParent(this);
    auto list = [&](const QString &name, const TwipsRect &r) {
        auto *c = new QComboBox(surface);  // pick only: not editable
        c->setObjectName(name);
        c->setStyle(listStyle);
        place(c, r);
        return c;
    };

    // Port area, left column.
    Text1[0] = box(QStringLiteral("Text1(0)"), QString(), {1080, 120, 735, 390}, kOutputTip);
    Command3[0] = button(QStringLiteral("Command3(0)"), QStringLiteral("Ｐｏｒｔ０ へ出力"),
                         {2160, 120, 1815, 375});
    Text1[1] = box(QStringLiteral("Text1(1)"), QString(), {1080, 600, 735, 390});
    Command3[1] = button(QStringLiteral("Command3(1)"), QStringLiteral("Ｐｏｒｔ１ へ出力"),
                         {2160, 600, 1815, 375});
    Text8[0] = box(QStringLiteral("Text8(0)"), QString(), {1080, 1080, 735, 375}, kWordTip);
    Command7[0] = button(QStringLiteral("Command7(0)"), QStringLiteral("Ｐｏｒｔ０と１ へ出力"),
                         {2160, 1080, 1815, 375});
    Command8[0] = button(QStringLiteral("Command8(0)"), QStringLiteral("ビット単位で出力する"),
                         {120, 1680, 1935, 375});
    Combo2[0] = list(QStringLiteral("Combo2(0)"), {2160, 1680, 855, 300});
    Combo3 = list(QStringLiteral("Combo3"), {3240, 1680, 735, 300});
    Command3[2] = button(QStringLiteral("Command3(2)"),
                         QStringLiteral("Ｐｏｒｔ０ の出力データを確認する"), {120, 2280, 3015, 375});
    Text1[2] = box(QStringLiteral("Text1(2)"), QStringLiteral("Text1"), {3240, 2280, 735, 390});
    Command3[3] = button(QStringLiteral("Command3(3)"),
                         QStringLiteral("Ｐｏｒｔ１ の出力データを確認する"), {120, 2760, 3015, 375});
    Text1[3] = box(QStringLiteral("Text1(3)"), QStringLiteral("Text1"), {3240, 2760, 735, 390});
    Command7[1] = button(QStringLiteral("Command7(1)"),
                         QStringLiteral("Ｐｏｒｔ０と１ の出力データを確認する"),
                         {120, 3240, 3015, 375});
    Text8[1] = box(QStringLiteral("Text8(1)"), QStringLiteral("Text8"), {3240, 3240, 735, 375},
                   kWordTip);
    Command8[1] = button(QStringLiteral("Command8(1)"), QStringLiteral("ビット単位で確認する"),
                         {120, 3840, 2055, 375});
    Combo2[1] = list(QStringLiteral("Combo2(1)"), {2280, 3840, 855, 300});
    Text9 = box(QStringLiteral("Text9"), QStringLiteral("Text9"), {3240, 3840, 735, 375});
    Command1[0] = button(QStringLiteral("Command1(0)"), QStringLiteral("Ｐｏｒｔ２ 読み取り"),
                         {120, 4680, 1815, 375});
    Text6[0] = box(QStringLiteral("Text6(0)"), QStringLiteral("Text1"), {3240, 4680, 735, 390});
    Command1[1] = button(QStringLiteral("Command1(1)"), QStringLiteral("Ｐｏｒｔ３ 読み取り"),
                         {120, 5160, 1815, 375});
    Text6[1] = box(QStringLiteral("Text6(1)"), QStringLiteral("Text1"), {3240, 5160, 735, 390});
    Command2[0] = button(QStringLiteral("Command2(0)"), QStringLiteral("Ｐｏｒｔ２と３ 読み取り"),
                         {120, 5640, 1815, 375});
    Text7[0] = box(QStringLiteral("Text7(0)"), QStringLiteral("Text7"), {3240, 5640, 735, 375});

    // Settings area.
    Combo1 = list(QStringLiteral("Combo1"), {6120, 240, 1575, 300});
    Command6 = button(QStringLiteral("Command6"), QStringLiteral("ＤＬＬ オープン"),
                      {6240, 690, 1455, 255});
    Command9[0] = button(QStringLiteral("Command9(0)"), QStringLiteral("現在のポート番号"),
                         {4560, 1080, 1575, 375});
    Text10[0] = box(QStringLiteral("Text10(0)"), QStringLiteral("Text10"), {6360, 1080, 975, 270});
    Command9[1] = button(QStringLiteral("Command9(1)"), QStringLiteral("ポート番号の設定"),
                         {4560, 1560, 1575, 375});
    Combo4 = list(QStringLiteral("Combo4"), {6360, 1560, 975, 300});

    // Board address area.
    Text2 = box(QStringLiteral("Text2"), QStringLiteral("192.168.16.100"), {9720, 720, 1575, 270},
                QStringLiteral("Quillet のＩＰアドレスを入力して下さい。"
                               "不明の場合はＭＡＣアドレスから探して下さい。"));
    Command4 = button(QStringLiteral("Command4"),
                      QStringLiteral("ＭＡＣアドレスからＩＰアドレスを探す"), {8160, 1080, 3135, 375});
    Command4->setToolTip(
        QStringLiteral("Quillet のＩＰアドレスが不明の場合はＭＡＣアドレスから探して下さい。"));
    Text4 = box(QStringLiteral("Text4"), QStringLiteral("00-20-4A-BF-35-18"),
                {9360, 1560, 1935, 270}, QStringLiteral("Quillet のＭＡＣアドレスを入力して下さい。"));
    Text4->installEventFilter(this);

    // Console and log.
    Text5 = box(QStringLiteral("Text5"), QStringLiteral("*IDN?"), {4440, 2160, 5415, 405});
    Text5->setFont(PGothicFont(11.25));
    Command5 = button(QStringLiteral("Command5"), QStringLiteral("コマンド送信"),
                      {10080, 2160, 1215, 405});
    Text3 = new LogPane(surface);
    Text3->setObjectName(QStringLiteral("Text3"));
    Text3->setFont(PGothicFont(9.75));
    place(Text3, {4440, 2760, 6855, 3255});

    // One handler per button array, receiving the index.
    auto group = [this](const auto &buttons, void (core::PanelCore::*handler)(int)) {
        auto *g = new QButtonGroup(this);
        for (int i = 0; i < int(buttons.size()); ++i) g->addButton(buttons[i], i);
        connect(g, &QButtonGroup::idClicked, this, [this, handler](int index) { (core_.*handler)(index); });
    };
    group(Command1, &core::PanelCore::Command1_Click);
    group(Command2, &core::PanelCore::Command2_Click);
    group(Command3, &core::PanelCore::Command3_Click);
    group(Command7, &core::PanelCore::Command7_Click);
    group(Command8, &core::PanelCore::Command8_Click);
    group(Command9, &core::PanelCore::Command9_Click);
    connect(Command4, &QPushButton::clicked, this, [this] { core_.Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { core_.Command5_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { core_.Command6_Click(); });
}

void VeltrixWindow::ApplyOptions(const WindowOptions &options) {
    if (!options.address.isNull()) Text2->setText(options.address);
    if (options.port) {
        const QString port = QString::number(*options.port);
        if (Combo4->findText(port) < 0) Combo4->addItem(port);
        Combo4->setCurrentIndex(Combo4->findText(port));
        const int value = *options.port;
        dll_.SetOnLoaded([value](core::DLL_Tolvex &dll) { dll.En_Set_PortNo(value); });
    }
}

QLineEdit *VeltrixWindow::BoxOf(core::Box box) const {
    switch (box) {
    case core::Box::Text1_0: return Text1[0];
    case core::Box::Text1_1: return Text1[1];
    case core::Box::Text1_2: return Text1[2];
    case core::Box::Text1_3: return Text1[3];
    case core::Box::Text8_0: return Text8[0];
    case core::Box::Text8_1: return Text8[1];
    case core::Box::Text9: return Text9;
    case core::Box::Text6_0: return Text6[0];
    case core::Box::Text6_1: return Text6[1];
    case core::Box::Text7_0: return Text7[0];
    case core::Box::Text10_0: return Text10[0];
    case core::Box::Text2: return Text2;
    case core::Box::Text4: return Text4;
    case core::Box::Text5: return Text5;
    }
    return nullptr;
}

QComboBox *VeltrixWindow::ListOf(core::List list) const {
    switch (list) {
    case core::List::Combo1: return Combo1;
    case core::List::Combo2_0: return Combo2[0];
    case core::List::Combo2_1: return Combo2[1];
    case core::List::Combo3: return Combo3;
    case core::List::Combo4: return Combo4;
    }
    return nullptr;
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

void VeltrixWindow::mnuQuit_Click() { close(); }

namespace {
const QString kCaption = QStringLiteral("Veltrix by Ormand");
}  // namespace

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
    setWindowTitle(kCaption);
    if (closePending_) close();
}

void VeltrixWindow::ShowActivity() {
    const qint64 seconds = activityClock_.elapsed() / 1000;
    setWindowTitle(kCaption + QStringLiteral(" － 実行中：%1（%2 秒）").arg(activity_).arg(seconds) +
                   (closePending_ ? QStringLiteral(" － 終了を待っています") : QString()));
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
    if (watched != Text4 || event->type() != QEvent::KeyPress)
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
    if (code == 0) return true;                          // dropped
    if (code == typed) return false;                     // let the box take the key
    Text4->insert(QString(QChar(char16_t(code))));       // replaced character
    return true;
}

}  // namespace veltrix
