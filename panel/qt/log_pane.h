// The log pane: a multi-line box whose text keeps CR LF line ends as two
// characters, always showing its newest line. The core's AppendLog and
// TrimLog work on it.
#ifndef VELTRIX_LOG_PANE_H
#define VELTRIX_LOG_PANE_H

#include <QPlainTextEdit>
#include <QString>

#include "panel_view.h"

namespace veltrix {

class LogPane : public QPlainTextEdit, public core::LogBox {
    Q_OBJECT
public:
    explicit LogPane(QWidget *parent = nullptr);

    // The pane's text, line ends as CR LF (two characters).
    const QString &text() const { return text_; }
    void setText(const QString &text);
    void appendAtEnd(const QString &text);
    // Caret at the end of the text, nothing selected, end in view.
    void moveCaretToEnd();

    // core::LogBox. The core puts the caret only at the end of the text.
    core::Text LogText() const override { return text_.toStdU16String(); }
    std::size_t LogLength() const override { return std::size_t(text_.size()); }
    void SetLogText(const core::Text &text) override { setText(QString::fromStdU16String(text)); }
    void InsertAtCaret(const core::Text &text) override { appendAtEnd(QString::fromStdU16String(text)); }
    void PutCaret(std::size_t) override { moveCaretToEnd(); }

private:
    void Render();
    void TakeUserEdit();

    QString text_;
    bool updating_ = false;
};

// Appends text at the end of the pane (after TrimLog) and shows the end.
void AppendLog(LogPane &box, const QString &text);
// Drops the oldest 999 characters once the text exceeds 9000; caret to the end.
void TrimLog(LogPane &box);

}  // namespace veltrix

#endif
