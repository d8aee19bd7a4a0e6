#pragma once

// The screen cursor of a database handler: the hourglass from construction,
// the default cursor from destruction on, also when an exception passes. The
// default cursor, not the one shown before: a handler that calls another one
// shows the default cursor once the inner one ends.
class THourGlass {
public:
    THourGlass();
    ~THourGlass();
    THourGlass(const THourGlass&) = delete;
    THourGlass& operator=(const THourGlass&) = delete;
};
