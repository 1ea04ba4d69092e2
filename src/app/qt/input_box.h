// The modal single-line input box: a prompt, an empty line to type in, OK and Cancel.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;

namespace tarvel::view {

class InputBox : public QDialog {
    Q_OBJECT

public:
    // Lines of the prompt may be joined by a carriage return alone; each shows as a line.
    InputBox(const QString& prompt, const QString& title, QWidget* parent);

    // The reply, or no value when the user cancelled.
    std::optional<QString> Ask();

    QLabel* PromptLabel() const { return prompt_; }
    QLineEdit* ReplyEdit() const { return reply_; }

private:
    QLabel* prompt_;
    QLineEdit* reply_;
};

}  // namespace tarvel::view
