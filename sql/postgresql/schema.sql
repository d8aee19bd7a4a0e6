-- The four test tables of the TPC-B layout. The names stand unquoted, as the
-- program's statements write them, so both sides fold them to lower case.
CREATE TABLE branches (
    Bid      INTEGER PRIMARY KEY,
    Bbalance INTEGER,
    Remark   VARCHAR(88)
);

CREATE TABLE tellers (
    Tid      INTEGER PRIMARY KEY,
    Bid      INTEGER,
    Tbalance INTEGER,
    Remark   VARCHAR(84)
);

CREATE TABLE accounts (
    Aid      INTEGER PRIMARY KEY,
    Bid      INTEGER,
    Abalance INTEGER,
    Remark   VARCHAR(84)
);

CREATE TABLE history (
    Tid    INTEGER,
    Bid    INTEGER,
    Aid    INTEGER,
    Delta  INTEGER,
    Time   TIMESTAMP,
    Remark VARCHAR(22)
);
