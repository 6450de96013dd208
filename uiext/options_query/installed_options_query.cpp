/*
 * Runs the installed-options query against a QueryWorld. It returns early when automatic
 * configuration is off or the queue cannot be asked. Otherwise, under a wait cursor, it gets a
 * CONFIG reply over TCP or through the spooler, parses it and merges it into the stored options. A
 * removed option needs the user's OK, after which the settings are reset and merged again. Every
 * failure returns done=false before anything is stored.
 */
#include "installed_options_query.h"

namespace options_query {
namespace {

// The wait cursor stays for the rest of the query, whichever way it ends.
class WaitCursor {
 public:
  // The constructor shows the cursor and the destructor restores it, so each return after creation
  // puts the cursor back; copying is deleted so it is restored only once.
  explicit WaitCursor(QueryWorld& world) : world_(world) { world_.ShowWaitCursor(); }
  ~WaitCursor() { world_.RestoreCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  QueryWorld& world_;
};

Channel ChannelOf(QueryWorld& world, const QueueDescription& queue) {
  const std::string_view port = connection::FirstPortName(queue.port);
  connection::PortKind kind = connection::ClassifyLocalPort(port);
  // Only a port not classified locally as USB is resolved through the world.
  if (kind != connection::kPortUsb) kind = world.ResolvePort(std::string(port));
  return ChooseChannel(kind, queue.attributes);
}

bool Read(QueryWorld& world, const char* name, std::string* reply) {
  if (!world.ReadReply(name, reply)) return false;
  // Each reply is cut to kReplyLimit bytes; an empty one counts as a failed read.
  if (reply->size() > kReplyLimit) reply->resize(kReplyLimit);
  return !reply->empty();
}

// DSTATUS first: only a printer that answers it is asked for its CONFIG.
bool SpoolerQuery(QueryWorld& world, std::string* reply) {
  // Full access is tried first; with use access only, no request is written and the replies are
  // just read.
  bool full = world.OpenQueue(true);
  if (!full && !world.OpenQueue(false)) return false;
  bool ok = false;
  if (!full || world.WriteRequest(kDstatusRequest)) {
    if (Read(world, kDstatusRequest, reply) && (!full || world.WriteRequest(kConfigRequest))) {
      ok = Read(world, kConfigRequest, reply);
    }
  }
  // Reached whenever a queue was opened, whether the exchange succeeded or not.
  world.CloseQueue();
  return ok;
}

}  // namespace

QueryResult QueryInstalledOptions(QueryWorld& world) {
  if ((world.OtherSettings() & kAutoConfiguration) == 0) return {true, false};
  const std::optional<QueueDescription> queue = world.Queue();
  if (!queue) return {};
  const Channel channel = ChannelOf(world, *queue);
  if (channel == Channel::kNone) return {};

  // Created after the channel checks, so the early returns above never show the cursor.
  WaitCursor cursor(world);
  std::string reply;
  const bool answered = channel == Channel::kTcp ? world.TcpExchange(kConfigRequest, &reply) && !reply.empty()
                                                 : SpoolerQuery(world, &reply);
  if (!answered) return {};
  // Caps the TCP reply as well; spooler replies were already cut in Read.
  if (reply.size() > kReplyLimit) reply.resize(kReplyLimit);
  const std::optional<uint32_t> reported = ParseConfigReply(reply);
  if (!reported) return {};

  const uint32_t stored = world.InstalledOptions();
  const Merge merge = MergeReported(stored, *reported);
  if (!merge.changed) return {true, false};
  uint32_t options = merge.options;
  if (merge.ask_before_reset) {
    if (!world.AskBeforeReset()) return {true, false};
    // After the reset the options the reply does not speak for are the
    // defaults', not the user's earlier choice.
    world.ResetToDefaults();
    // ResetToDefaults may clear the automatic-configuration bit, so it is set again. Example:
    // stored 0x95 and reply 0x81 merge to 0x91 with tray 2 removed; after a reset to 0x01 the
    // merge gives 0x81.
    world.SetOtherSettings(world.OtherSettings() | kAutoConfiguration);
    options = MergeReported(world.InstalledOptions(), *reported).options;
  }
  world.StoreInstalledOptions(options);
  world.RefreshOptionLists();
  return {true, true};
}

}  // namespace options_query
