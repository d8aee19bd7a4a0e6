#pragma once

#include <string>

#include "framework/LineSink.h"

class QPlainTextEdit;

// The lines of a memo as the communicator writes them.
class TMemoLines : public TLineSink {
public:
    explicit TMemoLines(QPlainTextEdit* memo);

    void Add(const std::string& line) override;
    void Clear() override;

private:
    QPlainTextEdit* memo_;
};
