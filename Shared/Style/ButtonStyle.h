#pragma once
#include <QString>

// Style sheets of the few buttons that do not look like the desktop's own.
namespace vesk::ButtonStyle {

// Sign in with Apple: white on black, as Apple asks its button to look.
QString signInWithApple();
// An action that destroys what cannot be had back: its text in a dark red.
QString destructive();

}  // namespace vesk::ButtonStyle
