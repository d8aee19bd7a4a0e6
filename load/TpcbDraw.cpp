#include "load/TpcbDraw.h"

#include "framework/Schema.h"

TTpcbDrawer::TTpcbDrawer(std::uint32_t scale, std::uint64_t seed)
    : engine_(seed), teller_(0, scale * tpcb::TellersPerBranch - 1),
      account_(0, scale * tpcb::AccountsPerBranch - 1), delta_(-5000, 5000)
{
}

TTpcbDraw TTpcbDrawer::next()
{
    TTpcbDraw draw;
    draw.tid = teller_(engine_);
    draw.bid = draw.tid / tpcb::TellersPerBranch;
    draw.aid = account_(engine_);
    draw.delta = delta_(engine_);
    return draw;
}
