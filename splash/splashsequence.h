#pragma once

// The splash sequence with which the canvas's load handler ends: shows the
// splash (modeless), then handles events until the seconds-since-midnight
// clock is three seconds past the reading taken after showing it, then hides
// the splash. A key that closes the splash early does not shorten the wait.
// Returns when the three seconds are over.
void runSplashSequence();
