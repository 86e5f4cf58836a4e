// The log pane: a multi-line box whose text keeps CR LF line ends as two
// characters, bounded by TrimLog, always showing its newest line.
#ifndef VELTRIX_LOG_PANE_H
#define VELTRIX_LOG_PANE_H

#include <QPlainTextEdit>
#include <QString>

namespace veltrix {

class LogPane : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LogPane(QWidget *parent = nullptr);

    // The pane's text, line ends as CR LF (two characters).
    const QString &text() const { return text_; }
    void setText(const QString &text);
    void appendAtEnd(const QString &text);
    // Caret at the end of the text, nothing selected, end in view.
    void moveCaretToEnd();

private:
    void Render();
    void TakeUserEdit();

    QString text_;
    bool updating_ = false;
};

// Appends text at the end of the pane (after TrimLog) and shows the end.
void AppendLog(LogPane &box, const QString &text);
// Drops the oldest kLogCut characters once the text exceeds kLogLimit; caret to the end.
void TrimLog(LogPane &box);

}  // namespace veltrix

#endif
