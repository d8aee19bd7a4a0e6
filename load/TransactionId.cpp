#include "load/TransactionId.h"

#include <algorithm>
#include <random>

namespace {

constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

std::string base36(std::uint64_t value)
{
    std::string text;
    do {
        text += digits[value % 36];
        value /= 36;
    } while (value != 0);
    std::reverse(text.begin(), text.end());
    return text;
}

}  // namespace

std::string newRunIdPrefix()
{
    std::random_device device;
    std::uniform_int_distribution<int> pick(0, 35);
    std::string prefix;
    for (int i = 0; i < 5; ++i)
        prefix += digits[pick(device)];
    return prefix + "-";
}

std::string transactionId(const std::string& runPrefix, unsigned client, std::uint64_t attempt)
{
    return runPrefix + base36(client) + "-" + base36(attempt);
}
