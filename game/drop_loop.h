// The drop loop: characters fall one pixel per frame until answered, skipped,
// stopped or at the bottom band.
#pragma once

// Begins a fall at once: a new character and x, its start time, dropY 0, the
// canvas cleared. With no fall in progress it then runs the game's falls, one
// after another, until the game is over. Called while a fall is in progress
// (from a handler running inside its frame delay) it replaces that fall: the
// running loop leaves its delay at once and runs frames for the new fall.
void dropCharacter();

// True while a fall is in progress.
bool fallInProgress();
