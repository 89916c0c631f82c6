// A process-wide stop for the web transfers, raised when the program shuts
// down so that no thread it waits for sits out a network time-out. Once it is
// raised, every transfer fails at once: the sockets of the connections open
// now are shut down, which wakes a transfer waiting for bytes at that very
// moment, and a transfer that starts or opens a connection afterwards fails
// before sending anything. curl_transfer.cc has each of its handles open and
// close its sockets through here, and checks the stop in its progress
// callback. Safe from any thread.
#ifndef NOVEL_WEB_TRANSFER_ABORT_H_
#define NOVEL_WEB_TRANSFER_ABORT_H_

// Raises the stop and shuts down every open connection.
void abort_transfers();
// Lowers the stop: transfers run again (a new start of the program's core).
void allow_transfers();
bool transfers_aborted();

// Makes the curl easy handle `curl_handle` open and close its sockets through
// the stop's record of open sockets. Set again after each curl_easy_reset.
void track_transfer_sockets(void* curl_handle);

#endif  // NOVEL_WEB_TRANSFER_ABORT_H_
