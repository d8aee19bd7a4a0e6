#pragma once

#include <cstdint>
#include <random>

// The values of one TPC-B transaction: a teller and its branch, an account and
// the amount added to all three balances.
struct TTpcbDraw {
    std::uint32_t tid = 0;
    std::uint32_t bid = 0;
    std::uint32_t aid = 0;
    std::int32_t delta = 0;
};

// Draws transactions as pgbench's TPC-B-like script does, at a scale: the teller
// in [0, 10N), its branch Tid / 10, the account in [0, 100000N) and the delta in
// [-5000, 5000], each uniformly. One per client thread.
class TTpcbDrawer {
public:
    TTpcbDrawer(std::uint32_t scale, std::uint64_t seed);

    TTpcbDraw next();

private:
    std::mt19937_64 engine_;
    std::uniform_int_distribution<std::uint32_t> teller_;
    std::uniform_int_distribution<std::uint32_t> account_;
    std::uniform_int_distribution<std::int32_t> delta_;
};
