#include "ui/MemoLines.h"

#include <QPlainTextEdit>

TMemoLines::TMemoLines(QPlainTextEdit* memo) : memo_(memo) {}

void TMemoLines::Add(const std::string& line)
{
    memo_->appendPlainText(QString::fromStdString(line));
    if (listener_)
        listener_(line);
}

void TMemoLines::setListener(std::function<void(const std::string&)> listener)
{
    listener_ = std::move(listener);
}

void TMemoLines::Clear()
{
    memo_->clear();
}
