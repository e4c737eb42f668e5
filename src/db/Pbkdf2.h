#pragma once

#include <QByteArray>

// PBKDF2 with HMAC-SHA-256 (RFC 8018), the derivation of the workgroup file's password hashes. The
// rounds are the cost of a check by design, so each round does no more than the two SHA-256 blocks
// it must: the key's inner and outer blocks are hashed once, not once per round.
namespace Pbkdf2 {

// The first 32-byte block of the key derived from `password` and `salt` in `rounds` rounds; fewer
// than one round count as one.
QByteArray hmacSha256(const QByteArray& password, const QByteArray& salt, int rounds);

} // namespace Pbkdf2
