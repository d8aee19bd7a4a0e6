#pragma once

// The isolation of a connection's transactions, from the driver to the
// window. An engine may give a stricter level than the one asked for.
namespace adodb {

enum class IsolationLevel { ReadUncommitted, ReadCommitted, RepeatableRead, Serializable };

}  // namespace adodb
