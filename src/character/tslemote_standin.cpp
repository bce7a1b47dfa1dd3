// stand-in: the third-person data's full-body emote length table replaces this
// Every full-body emote lasts the table's default until the table is read.
float fpTPSFullBodyEmoteLength(int) { return 4.0f; }
