# The fuzz targets and the libraries each needs, shared by the libFuzzer build (fuzz/) and the
# corpus replay tests of the ordinary build (tests/fuzz/). Each target's corpus lives in
# fuzz/corpus/<target>/: seeds, and every input that once found a fault, kept for good.
set(TQ_FUZZ_TARGETS
  text_records
  library_files
  chart_file
  formula
  ds_stream
  login_reply
  coders
  receive_buffer
  peer_replies
  grid_definition
  sheet_sections
  option_chain_rows
  xml_tokenizer
  lii_doc
  index_toc
  smtp_replies
  pnf_builder
  room_access_list
  mail_message
  web_links
  rich_text
  workspace_file
  web_doc
  notepad_section
  content_index
  written_files
  window_framing
)
set(TQ_FUZZ_LIBS_text_records tq_util)
set(TQ_FUZZ_LIBS_library_files tq_formula)
set(TQ_FUZZ_LIBS_chart_file tq_chart)
set(TQ_FUZZ_LIBS_formula tq_formula)
set(TQ_FUZZ_LIBS_ds_stream tq_marketdata)
set(TQ_FUZZ_LIBS_login_reply tq_marketdata)
set(TQ_FUZZ_LIBS_coders wirebeck)
set(TQ_FUZZ_LIBS_receive_buffer wirebeck)
set(TQ_FUZZ_LIBS_peer_replies wirebeck Qt6::Network)
set(TQ_FUZZ_LIBS_grid_definition tq_sheets)
set(TQ_FUZZ_LIBS_sheet_sections tq_sheets)
set(TQ_FUZZ_LIBS_option_chain_rows tq_sheets)
set(TQ_FUZZ_LIBS_lii_doc tq_host)
set(TQ_FUZZ_LIBS_index_toc tq_host)
# A reader inside a shared library that exports only its C interface is built into its target.
set(TQ_FUZZ_SOURCES_xml_tokenizer ornel2/xml_tokenizer.cpp)
set(TQ_FUZZ_LIBS_smtp_replies postnotice_core)
set(TQ_FUZZ_LIBS_pnf_builder xogrid_model)
set(TQ_FUZZ_SOURCES_room_access_list plugins/roombeam/room_access_list.cpp)
set(TQ_FUZZ_LIBS_mail_message postnotice_core)
set(TQ_FUZZ_LIBS_web_links tq_host)
set(TQ_FUZZ_LIBS_rich_text tq_host)
set(TQ_FUZZ_LIBS_workspace_file tq_host tq_chart)
set(TQ_FUZZ_LIBS_web_doc tq_host)
set(TQ_FUZZ_LIBS_notepad_section tq_host)
set(TQ_FUZZ_LIBS_content_index tq_util)
set(TQ_FUZZ_LIBS_written_files tq_host tq_chart)
set(TQ_FUZZ_LIBS_window_framing tq_util)
