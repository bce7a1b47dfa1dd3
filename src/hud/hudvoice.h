#pragma once
// The HUD's side of the voice channel types.

// The transmit channel type changed (currentChannelType): stamps the change and tells the player.
void channelChanged();

// Once a frame, main thread: the HUD's voice view; takes up each channel list the voice client
// delivered.
void hudVoiceUpdate();
