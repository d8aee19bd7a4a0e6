#pragma once

#include <memory>
#include <string>

namespace adodb {

class TADOConnection;
class TADODataSet;

// One field of the current record of a data set.
class TField {
public:
    int AsInteger() const;         // throws EUsageError when the text is not a 32-bit integer
    std::string AsString() const;  // empty for null
    void SetAsString(const std::string& value);  // only in edit mode
    bool IsNull() const;
    std::string FieldName() const;

private:
    friend class TADODataSet;
    TField(TADODataSet& dataSet, int index) : dataSet_(&dataSet), index_(index) {}
    TADODataSet* dataSet_;
    int index_;
};

// Where the rows of an open data set are: all of them read by Open and held
// (the client, the default), or on the data source, fetched in blocks as
// records are reached, a bounded window of them held (the server).
enum TCursorLocation { clUseClient, clUseServer };

// A data set on a client cursor: Open reads every row of the statement and
// holds it. On a server cursor Open counts the rows and reads the first
// block; the rows come in the order of the table's key when the statement
// reads one table with a primary key, else in the engine's own order, and
// moving to any record is one statement on the data source (see
// ServerCursor). Updates are optimistic either way (see Post).
class TADODataSet {
public:
    TADODataSet();
    ~TADODataSet();
    TADODataSet(const TADODataSet&) = delete;
    TADODataSet& operator=(const TADODataSet&) = delete;

    TADOConnection* Connection() const;
    void SetConnection(TADOConnection* connection);
    const std::string& CommandText() const;
    void SetCommandText(const std::string& text);
    TCursorLocation CursorLocation() const;
    void SetCursorLocation(TCursorLocation location);  // closes the data set

    void Open();
    void Close();  // closing a closed data set does nothing
    bool Active() const;

    void First();
    void Next();
    bool Eof() const;
    int RecNo() const;  // 1-based; 0 when there is no current record
    void SetRecNo(int recNo);
    int RecordCount() const;
    // The records held in memory: all of them on a client cursor, at most
    // a window's worth on a server cursor.
    int HeldRecords() const;
    int FieldCount() const;
    TField Fields(int index);  // throws EUsageError when out of range

    // Read-only when its rows cannot be traced to one row of one table; Edit
    // then says why. A single computed field is read-only on its own, and so
    // is a key field on a server cursor, which finds its rows by the key.
    bool ReadOnly() const;
    bool Editing() const;
    // Edit takes no lock. Post sends one UPDATE matched on the row's key and the
    // changed fields' original values; a row changed or deleted since it was read
    // raises EDatabaseError of kind Conflict and keeps edit mode. Cancel drops
    // the pending change. A call the state does not allow raises EUsageError.
    void Edit();
    void Post();
    void Cancel();

private:
    friend class TField;
    friend class TADOConnection;
    void connectionGone();  // the connection is being destroyed
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace adodb
