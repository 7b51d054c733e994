#pragma once

#include <windows.h>

#include <memory>

#include "server_messages.h"

// The server's threads: one for each menu that is up or being built and each
// command under way, at most a few at once, every one an STA thread of its
// own with its owner window; the watch that ends the server when a menu
// stops answering; and the answers that they all write to the client.

// Where the answers go (output) and the client's event that is set after
// each (null for none). Called once, before any thread starts.
void InitMenuThreads(HANDLE output, HANDLE answered);

// Answers come from several threads: each is written whole, one at a time.
void WriteAnswer(const server_messages::Answer& answer);

// Starts a thread that waits for its first request; false when none could
// start.
bool StartMenuThread();

// Hands a request to the waiting thread, starting one when none waits. A
// menu still up on another thread is ended first: the newer click wins, as
// it does in the client's own process. False when every thread serves.
bool HandOver(std::unique_ptr<server_messages::DecodedRequest>& request);

// Starts the watch over the menus that are up; false when it could not start.
bool StartWatch();

// The client is gone: a menu that is up closes, a command under way goes on
// to its end, and the server ends once every thread has returned.
void EndOnceServed();
