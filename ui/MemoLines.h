#pragma once

#include <functional>
#include <string>

#include "framework/LineSink.h"

class QPlainTextEdit;

// The lines of a memo as the communicator writes them.
class TMemoLines : public TLineSink {
public:
    explicit TMemoLines(QPlainTextEdit* memo);

    void Add(const std::string& line) override;
    void Clear() override;
    // Called with every line added after the memo shows it.
    void setListener(std::function<void(const std::string&)> listener);

private:
    QPlainTextEdit* memo_;
    std::function<void(const std::string&)> listener_;
};
