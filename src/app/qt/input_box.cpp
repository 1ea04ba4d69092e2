/*
 * Lays out the prompt, reply line and buttons in the constructor; Ask then runs the dialog modally
 * and turns its result into an optional reply.
 */
#include "app/qt/input_box.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace tarvel::view {

InputBox::InputBox(const QString& prompt, const QString& title, QWidget* parent)
    : QDialog(parent), prompt_(new QLabel(this)), reply_(new QLineEdit(this))
{
    setObjectName(QStringLiteral("InputBox"));
    setWindowTitle(title);
    QString lines = prompt;
    // Pairs go first: replacing lone carriage returns before them would turn one CR LF into two
    // line breaks.
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Keeps a prompt that contains tags from being rendered as rich text.
    prompt_->setTextFormat(Qt::PlainText);
    prompt_->setText(lines);
    prompt_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    prompt_->setWordWrap(true);

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(prompt_, 0, 0);
    grid->addWidget(buttons, 0, 1);
    grid->addWidget(reply_, 1, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(0, 1);
    setMinimumWidth(360);
    reply_->setFocus();
}

std::optional<QString> InputBox::Ask()
{
    // Escape and closing the window count as Cancel; OK on an empty line gives an empty string,
    // not nullopt.
    if (exec() != QDialog::Accepted) return std::nullopt;
    return reply_->text();
}

}  // namespace tarvel::view
