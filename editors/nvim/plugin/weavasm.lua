-- weavasm in Neovim: the instructions of the function under the cursor,
-- compiled with the build's own flags. This file only defines the commands;
-- lua/weavasm/ is loaded on their first use.
if vim.g.loaded_weavasm then
  return
end
vim.g.loaded_weavasm = true

vim.api.nvim_create_user_command('WeavasmShow', function()
  require('weavasm').show()
end, { desc = "weavasm: show the instructions of the function under the cursor" })

vim.api.nvim_create_user_command('WeavasmClose', function()
  require('weavasm').close()
end, { desc = "weavasm: close the view of this buffer" })
