#include "log_pane.h"

#include <QScrollBar>
#include <QTextCursor>

namespace veltrix {

namespace {

// What the box shows: one line break for CR LF, and for a lone CR or LF.
QString DisplayText(const QString &text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

}  // namespace

LogPane::LogPane(QWidget *parent) : QPlainTextEdit(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setUndoRedoEnabled(false);
    connect(this, &QPlainTextEdit::textChanged, this, &LogPane::TakeUserEdit);
}

void LogPane::setText(const QString &text) {
    text_ = text;
    Render();
}

void LogPane::appendAtEnd(const QString &text) {
    if (text.isEmpty()) return;
    // A CR at the end followed by an LF at the start joins into one line end:
    // draw the whole text again in that case.
    const bool joinsLineEnd = text_.endsWith(QLatin1Char('\r')) && text.startsWith(QLatin1Char('\n'));
    text_ += text;
    if (joinsLineEnd) {
        Render();
        return;
    }
    updating_ = true;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(DisplayText(text));
    updating_ = false;
}

void LogPane::moveCaretToEnd() {
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void LogPane::Render() {
    updating_ = true;
    setPlainText(DisplayText(text_));
    updating_ = false;
}

void LogPane::TakeUserEdit() {
    if (updating_) return;
    // The user typed into the pane: its text is now what the box holds.
    text_ = toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void TrimLog(LogPane &box) { core::TrimLog(box); }

void AppendLog(LogPane &box, const QString &text) { core::AppendLog(box, text.toStdU16String()); }

}  // namespace veltrix
