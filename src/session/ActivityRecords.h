#pragma once

#include "session/ReceiveWorkflow.h"
#include "session/SendWorkflow.h"

namespace quillbox {

// The audit trail of the workflows both front ends run: one line per send attempt that got as
// far as packing, and one per file a receive asked for (core/ActivityLog.h).
// `package`: its name when it was made (else empty); `leftOut`: the chosen files it left out.
void recordSend(clsMain& session, const SendResult& result, const QString& package,
                qsizetype leftOut);
void recordReceive(clsMain& session, const ReceiveResult& result, const ReceiveOptions& options);

}  // namespace quillbox
