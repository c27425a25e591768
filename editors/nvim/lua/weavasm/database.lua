-- Where a source's compile database is: compile_commands.json in its
-- directory or one above it, or in a build/ directory beside one of them.
local M = {}

local function readable(path)
  return vim.fn.filereadable(path) == 1
end

--- The directory for -p, or nil.
function M.find(file)
  local dir = vim.fn.fnamemodify(file, ':p:h')
  while true do
    if readable(dir .. '/compile_commands.json') then
      return dir
    end
    if readable(dir .. '/build/compile_commands.json') then
      return dir .. '/build'
    end
    local up = vim.fn.fnamemodify(dir, ':h')
    if up == dir then
      return nil
    end
    dir = up
  end
end

return M
