// The drop loop: characters fall one pixel per frame until answered, skipped,
// stopped or at the bottom band.
#pragma once

// Starts a fall. With no fall in progress it runs the game's falls, one after
// another, until the game is over. Called while a fall is in progress (from a
// handler running inside its frame delay) it replaces that fall: the running
// loop leaves its delay at once and begins the new fall.
void dropCharacter();

// True while a fall is in progress.
bool fallInProgress();
