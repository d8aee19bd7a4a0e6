-- The four test tables of the TPC-B layout, InnoDB: transactions, row locks,
-- and the only engine a Galera cluster replicates. Time is DATETIME, which
-- keeps what is written (TIMESTAMP would convert time zones and may take the
-- clock on its own).
CREATE TABLE branches (
    Bid      INTEGER PRIMARY KEY,
    Bbalance INTEGER,
    Remark   VARCHAR(88)
) ENGINE = InnoDB;

CREATE TABLE tellers (
    Tid      INTEGER PRIMARY KEY,
    Bid      INTEGER,
    Tbalance INTEGER,
    Remark   VARCHAR(84)
) ENGINE = InnoDB;

CREATE TABLE accounts (
    Aid      INTEGER PRIMARY KEY,
    Bid      INTEGER,
    Abalance INTEGER,
    Remark   VARCHAR(84)
) ENGINE = InnoDB;

CREATE TABLE history (
    Tid    INTEGER,
    Bid    INTEGER,
    Aid    INTEGER,
    Delta  INTEGER,
    Time   DATETIME(6),
    Remark VARCHAR(22)
) ENGINE = InnoDB;
