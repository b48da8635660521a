// What a datagram from the server does: the magic check, opening under the
// session mutex, the clock-offset width for the overlay, and the handling of
// each packet kind.
#include <optional>

#include "loop.hpp"
#include "ostrel/base/log.hpp"
#include "ostrel/net/packets/magic.hpp"

namespace ostrel_client::network::detail {

namespace {

using ostrel_net::NetErrorKind;
using ostrel_net::OpenedPacket;
using ostrel_net::packets::PacketKind;

// The display text of the network error InvalidPacket. (GCC 12 at -O1 with
// the sanitizers takes the kind's empty payload for an uninitialised one.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
const std::string& invalid_packet_text() {
  static const std::string text = NetErrorKind::invalid_packet().display();
  return text;
}
#pragma GCC diagnostic pop

// Before the key agreement every datagram opens under a key anyone can hold,
// so only the two kinds that must work then are acted on.
bool acted_on_before_agreement(PacketKind kind) {
  return kind == PacketKind::InitAck || kind == PacketKind::UpgradeRequired;
}

}  // namespace

Exit Loop::handle_datagram(std::span<uint8_t> datagram) {
  auto magic = ostrel_net::packets::check_magic_and_version(datagram);
  if (!magic.ok()) {
    // Anyone can send such a datagram: it is dropped, the session goes on.
    OSTREL_ERROR(kTarget, magic.error().display());
    return std::nullopt;
  }
  if (!magic.value()) return std::nullopt;  // another version: dropped quietly

  bool key_agreed = false;
  auto opened = [&] {
    auto session = session_.write();
    auto result = session->open_packet(datagram);
    key_agreed = !session->has_ephemeral_key();
    return result;
  }();
  if (!opened.ok()) {
    OSTREL_ERROR(kTarget, opened.error().display());
    return std::nullopt;
  }

  // Before the agreement anyone can seal a reply naming the Init, and so
  // move the interval: only the agreed session's width reaches the overlay
  // (the InitAck that agrees the key publishes its own).
  if (key_agreed) publish_sync_width();
  OSTREL_TRACE(kTarget, "PACKET RECEIVED: [", opened->sequence_number, "] ", opened->packet.debug());

  if (key_agreed && opened->stale) {
    // A replay (or a datagram overtaken by a later one): its clock sample
    // has been taken, but it must not rewind the orbit or start heartbeats.
    OSTREL_DEBUG(kTarget, "Dropping stale packet [", opened->sequence_number, "]");
    return std::nullopt;
  }
  if (!key_agreed && !acted_on_before_agreement(opened->packet.kind())) {
    OSTREL_ERROR(kTarget, invalid_packet_text());
    return std::nullopt;
  }
  return handle_packet(opened.value());
}

Exit Loop::handle_packet(const OpenedPacket& opened) {
  const auto& body = opened.packet.body();
  switch (opened.packet.kind()) {
    case PacketKind::InitAck: return handle_init_ack(opened);
    case PacketKind::Heartbeat: return handle_heartbeat();
    case PacketKind::HeartbeatAck:
      return std::nullopt;  // its clock sample was taken while it was opened
    case PacketKind::UpgradeRequired:
      OSTREL_ERROR(kTarget, "Upgrade Required to version ",
                   std::get<ostrel_net::packets::UpgradeRequiredPacket>(body).version);
      return finish();
    case PacketKind::OrbitSim:
      handle_orbit_sim(std::get<ostrel_net::packets::OrbitSimPacket>(body));
      return std::nullopt;
    default:
      // Kinds the client never expects from its server.
      OSTREL_ERROR(kTarget, invalid_packet_text());
      return std::nullopt;
  }
}

Exit Loop::handle_init_ack(const OpenedPacket& opened) {
  // The agreement verifies the server's signature of our challenge first.
  // The session key it yields is never logged.
  bool key_pending = false;
  auto agreed = [&] {
    auto session = session_.write();
    auto result = session->agree_session_key(opened, server_public_key_);
    key_pending = session->has_ephemeral_key();
    return result;
  }();
  if (!agreed.ok()) {
    if (agreed.error().kind().tag() == NetErrorKind::Tag::RemoteFailedChallenge || key_pending) {
      // Anyone can seal an InitAck under the pre-agreement key, and anyone
      // who saw the genuine one can copy its signature next to a public key
      // that cannot be agreed with: such an InitAck is dropped, the
      // ephemeral key stays, and the client keeps waiting for the genuine
      // answer.
      OSTREL_ERROR(kTarget, agreed.error().display());
      return std::nullopt;
    }
    const std::string text = agreed.error().display();
    return fail(ClientError(std::move(agreed).error()), text);
  }
  // Only the InitAck's own clock sample outlives the agreement.
  publish_sync_width();

  auto sent = state_.packet_queue.send(ostrel_net::packets::HeartbeatPacket{});
  if (!sent.ok()) {
    const std::string text = sent.error().display();
    return fail(ClientError(std::move(sent).error()), text);
  }
  return std::nullopt;
}

Exit Loop::handle_heartbeat() {
  auto sent = state_.packet_queue.send(ostrel_net::packets::HeartbeatAckPacket{});
  if (!sent.ok()) {
    const std::string text = sent.error().display();
    return fail(ClientError(std::move(sent).error()), text);
  }
  state_.packet_queue.send_at(ostrel_net::packets::HeartbeatPacket{},
                              std::chrono::steady_clock::now() + heartbeat_delay_);
  return std::nullopt;
}

void Loop::handle_orbit_sim(const ostrel_net::packets::OrbitSimPacket& orbit_sim) {
  auto sky = state_.orbit.write();
  // Checked against the system it is about to overwrite, under the same
  // lock: a NaN, an infinity or an unreachable step would spread through
  // every later step of the simulation.
  auto valid = orbit_sim.checkpoint_data.validate(sky->orbit);
  if (!valid.ok()) {
    OSTREL_ERROR(kTarget, "Refused orbit checkpoint: ", valid.error().display());
    return;
  }
  sky->orbit.apply_checkpoint(orbit_sim.checkpoint_data);
  sky->synchronized = true;
  OSTREL_INFO(kTarget, "Synchronized orbit sim");
}

void Loop::publish_sync_width() {
  // Lock order: status before the session.
  auto status = state_.status.write();
  auto session = session_.write();
  const std::optional<int32_t> lower = session->offset_lower();
  const std::optional<int32_t> upper = session->offset_upper();
  if (lower && upper) status->server_sync_ms = static_cast<uint32_t>(*upper) - static_cast<uint32_t>(*lower);
}

}  // namespace ostrel_client::network::detail
