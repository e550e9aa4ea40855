-- The two tables in which tevds records media servers and renderers and their
-- protocolInfo capabilities. tevds never creates them; this schema is for a database
-- of one's own (the tests, the command-line tool). Run it on an empty database.
--
-- server_id is assigned by the database and never reused, so capability rows of a
-- deleted server cannot attach to a later one. uuid is unique: recording a UDN that
-- is already stored fails with a constraint violation, which tevds turns into an
-- update. The code columns have integer affinity, so the digits that statements write
-- as text ('1') compare equal to integer literals (1). last_update and
-- next_check_time keep the text that datetime() produces, which orders by time when
-- compared as text. No column has a default: a column an INSERT leaves out is NULL.

CREATE TABLE server_tbl (
  server_id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL UNIQUE,
  friendly_name TEXT,
  description_uri TEXT,
  device_type INTEGER,
  ip_address TEXT,
  mac_address TEXT,
  root_uuid TEXT,
  enable_collection INTEGER,
  connection_status INTEGER,
  next_check_time TEXT,
  collection_status INTEGER,
  status INTEGER,
  last_update TEXT
);

CREATE INDEX server_tbl_root_uuid ON server_tbl (root_uuid);

CREATE TABLE server_capability_tbl (
  server_id INTEGER NOT NULL,
  direction INTEGER,
  capability_order INTEGER,
  protocolInfo TEXT,
  last_update TEXT
);

CREATE INDEX server_capability_tbl_server_id ON server_capability_tbl (server_id);
