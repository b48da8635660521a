// The network library's error: a kind, an optional cause and a backtrace
// taken where it was made when backtraces are switched on.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "ostrel/base/codec.hpp"
#include "ostrel/base/error.hpp"

namespace ostrel_net {

// The cryptography library's unspecified failure (no detail is kept: a
// failed seal or open must not say why).
struct CryptoFailure {
  static constexpr const char* kText = "cryptographic operation failed";
};

// A tag paired with its payload. Msg and General carry a string, Io an IoError, Serialization a
// SerializationError, UpgradeRequired a u32 version, and every other kind carries nothing.
class NetErrorKind {
 public:
  enum class Tag : uint8_t {
    Msg,
    Io,
    Crypto,
    Serialization,
    General,
    InvalidPacket,
    NotSynchronized,
    PartialSend,
    SendingFailed,
    Shutdown,
    UpgradeRequired,
    RemoteFailedChallenge,
  };

  static NetErrorKind msg(std::string text) { return NetErrorKind(Tag::Msg, std::move(text)); }
  static NetErrorKind io(ostrel::IoError e) { return NetErrorKind(Tag::Io, std::move(e)); }
  static NetErrorKind crypto() { return NetErrorKind(Tag::Crypto, std::monostate{}); }
  static NetErrorKind serialization(ostrel::SerializationError e) {
    return NetErrorKind(Tag::Serialization, std::move(e));
  }
  static NetErrorKind general(std::string text) { return NetErrorKind(Tag::General, std::move(text)); }
  static NetErrorKind invalid_packet() { return NetErrorKind(Tag::InvalidPacket, std::monostate{}); }
  static NetErrorKind not_synchronized() { return NetErrorKind(Tag::NotSynchronized, std::monostate{}); }
  static NetErrorKind partial_send() { return NetErrorKind(Tag::PartialSend, std::monostate{}); }
  static NetErrorKind sending_failed() { return NetErrorKind(Tag::SendingFailed, std::monostate{}); }
  static NetErrorKind shutdown() { return NetErrorKind(Tag::Shutdown, std::monostate{}); }
  static NetErrorKind upgrade_required(uint32_t version) { return NetErrorKind(Tag::UpgradeRequired, version); }
  static NetErrorKind remote_failed_challenge() {
    return NetErrorKind(Tag::RemoteFailedChallenge, std::monostate{});
  }

  Tag tag() const { return tag_; }
  // These accessors use get_if, so asking a kind for a payload it lacks gives null rather than
  // throwing.
  const std::string* text() const { return std::get_if<std::string>(&data_); }
  const ostrel::IoError* io_error() const { return std::get_if<ostrel::IoError>(&data_); }
  const ostrel::SerializationError* serialization_error() const {
    return std::get_if<ostrel::SerializationError>(&data_);
  }
  // The version of UpgradeRequired.
  uint32_t version() const {
    const uint32_t* v = std::get_if<uint32_t>(&data_);
    // Every kind except UpgradeRequired gives 0, so a result of 0 alone cannot tell
    // upgrade_required(0) from another kind.
    return v != nullptr ? *v : 0;
  }

  std::string description() const;
  std::string display() const;
  std::string debug() const;

 private:
  using Data = std::variant<std::monostate, std::string, ostrel::IoError, ostrel::SerializationError, uint32_t>;
  // Private, so only the factories above pair a tag with its data, and tag and payload cannot
  // disagree.
  NetErrorKind(Tag tag, Data data) : tag_(tag), data_(std::move(data)) {}
  Tag tag_;
  Data data_;
};

// The implicit constructors below let code that must produce an Error hand back an IoError, a
// SerializationError or a CryptoFailure directly. A CryptoFailure becomes the Crypto kind with no
// payload, so nothing about the failure travels with it.
class Error : public ostrel::ChainedError<NetErrorKind, ostrel::ErrorType::Net> {
 public:
  using ChainedError::ChainedError;
  static Error from_kind(NetErrorKind kind) { return Error(std::move(kind)); }
  Error(ostrel::IoError e) : Error(NetErrorKind::io(std::move(e))) {}
  Error(ostrel::SerializationError e) : Error(NetErrorKind::serialization(std::move(e))) {}
  Error(CryptoFailure) : Error(NetErrorKind::crypto()) {}
};

}  // namespace ostrel_net
