#pragma once

#include <string>

#include "platform/adodb/driver/Driver.h"
#include "platform/sysutils/DatabaseError.h"

namespace adodb {

// How long a provider that talks to a server waits for it, in whole seconds;
// 0 waits without a bound. A server that stops answering without closing the
// connection (a stopped process, a lost network path) would otherwise keep the
// caller waiting for ever.
struct ServerTimeouts {
    // The connection attempt, login included, as libpq and Connector/C count it.
    static constexpr unsigned defaultConnectSeconds = 15;
    // The longest silence while an answer is due. Far above any statement of
    // this program (the DELETE of 10 million accounts that clears the tables
    // at scale 100 takes well under a minute), so only a stall runs into it.
    static constexpr unsigned defaultReplySeconds = 600;

    unsigned connectSeconds = defaultConnectSeconds;
    unsigned replySeconds = defaultReplySeconds;

    // Takes property when it is Connect Timeout or Reply Timeout and answers
    // whether it was; a value that is not a whole number of seconds is
    // refused with invalidPropertyValue.
    bool take(const std::string& provider, const std::string& property, const std::string& value);
    // The two properties as the connection dialog offers them.
    static PropertyInfo connectProperty();
    static PropertyInfo replyProperty();
};

// The failure of a wait that ran into Reply Timeout: of kind Connection, as the
// connection is given up (the statement's outcome on the server is unknown).
[[nodiscard]] EDatabaseError unansweredError(const std::string& context, unsigned seconds);

}  // namespace adodb
