#pragma once

#include "platform/pictures/Picture.h"

#include <QImage>
#include <QSize>
#include <cstdint>
#include <functional>
#include <string>

class QObject;

/// Reads and decodes picture files on worker threads, so that no decode holds the
/// user-interface thread. Each result goes back to the thread of the request's receiver
/// through its event loop, once; nothing else crosses between the threads but the locked
/// queue of requests.
namespace PictureLoader {

using TTicket = std::uint64_t;
/// Runs on the receiver's thread: the picture decoded at Target as Fit says, or a null image
/// when the file cannot be read or decoded.
using TDone = std::function<void(TTicket Ticket, QImage Picture)>;
/// Runs on a worker: reads and decodes a picture at Target as Fit says (as LoadPicture does).
/// Throws for a picture that cannot be had. It may hold only what is safe on another thread.
using TDecode = std::function<QImage(QSize Target, TFit Fit)>;
/// The decode of one picture file: LoadPicture.
TDecode FileDecoder(const std::string& FileName);

/// Queues a load and returns its ticket (never 0). Urgent loads go before every load that
/// waits. Done never runs once the load is cancelled or Receiver is destroyed.
TTicket Load(QObject* Receiver, const std::string& FileName, QSize Target, TFit Fit, TDone Done,
             bool Urgent = false);
/// As Load, but the load waits, outstanding, until Release queues it.
TTicket Hold(QObject* Receiver, const std::string& FileName, QSize Target, TFit Fit, TDone Done,
             bool Urgent = false);
/// The same for a picture that Decode reads and decodes.
TTicket Load(QObject* Receiver, TDecode Decode, QSize Target, TFit Fit, TDone Done,
             bool Urgent = false);
TTicket Hold(QObject* Receiver, TDecode Decode, QSize Target, TFit Fit, TDone Done,
             bool Urgent = false);
/// Queues a held load; anything else is ignored.
void Release(TTicket Ticket);
/// Cancels a load that has not reported yet; a load being decoded is decoded to its end and
/// then dropped. Ticket 0 and finished loads are ignored.
void Cancel(TTicket Ticket);
/// The number of loads queued or being decoded (for tests and benchmarks).
int Outstanding();

} // namespace PictureLoader
