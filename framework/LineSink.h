#pragma once

#include <string>
#include <vector>

// What the communicator sees of a memo: lines can be added and cleared.
class TLineSink {
public:
    virtual ~TLineSink() = default;
    virtual void Add(const std::string& line) = 0;
    virtual void Clear() = 0;
};

// A memo without a window: the command line and the tests read its lines.
class TStringLines : public TLineSink {
public:
    void Add(const std::string& line) override { lines.push_back(line); }
    void Clear() override { lines.clear(); }

    std::vector<std::string> lines;
};
