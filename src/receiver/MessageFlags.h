// The six output-sentence flags that Set Command fills from its check boxes
// and the message-set commands read: 1 when the sentence is wanted.
#pragma once

struct MessageFlags {
  int GGA = 0;
  int GLL = 0;
  int GSA = 0;
  int GSV = 0;
  int RMC = 0;
  int VTG = 0;
};
