-- The four test tables of the TPC-B layout. The keys are INTEGER PRIMARY KEY,
-- so each is the table's rowid and needs no index of its own.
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
