#include <string>
#include <vector>

#include "tools/tevds/Tool.h"

int main(int argc, char** argv) {
  Tool tool;
  return tool.Run(std::vector<std::string>(argv + 1, argv + argc));
}
